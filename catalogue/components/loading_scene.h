#pragma once
// The catalogue loaders of the loading screens. When the screen starts, LoadingScene keeps the
// screen awake, makes the "images" and "DownloadedLevels" folders, writes "availablescenes.txt",
// asks the backend for every published game and takes the first 20 entries (GameListDownloads);
// while thumbnails arrive it fills a progress slider and names the last stored game on a label.
// It leaves for "runner3" once every entry it took has its thumbnail stored or failed (at once when
// it took none), or 90 game seconds after it started (callsec, every 5 seconds), whichever comes
// first; a list that fails or cannot be read leaves only by the 90 seconds. What "images" held
// before plays no part. LoadingScene2 is the same loader taking every entry of the list, up to the
// bound of the settings (engine::Settings::catalogueEntries, 500 unless set), from the first.
//
// Frame-loop thread only. The HTTP client is borrowed (main owns it) and must outlive the
// component's tasks; without one nothing is asked and only the fallback clock runs. The slider and label are weak handles set by the screen layout; either may be
// missing. Failures are logged; the visible sign of one is progress that stops.
#include <string>
#include <string_view>

#include "catalogue/components/game_list_downloads.h"
#include "cloud/backend_records.h"
#include "platform/engine.h"

class LoadingScene : public engine::Component, public catalogue::GameListDownloads {
public:
    // The fallback clock: callsec's period, and the total after which the screen is left.
    static constexpr double kTickSeconds = 5;
    static constexpr int kTickMilliseconds = 5000;
    static constexpr int kLeaveAfterMilliseconds = 90000;

    // images decodes the downloaded thumbnails off the frame loop; null: on it.
    LoadingScene(engine::HttpClient* http, cloud::BackendApi api, engine::ImageLoader* images = nullptr)
        : LoadingScene(http, std::move(api), EntryLimit::FirstPasses, images) {}
    const char* typeName() const override { return "LoadingScene"; }

    int totaltime = 0;  // milliseconds of the fallback clock
    engine::Handle<engine::Slider> downloadProgressSlider;
    engine::Handle<engine::Text> downloadProgressTxt;

    void start() override;
    // Fills the slider, across its range, by thumbnailProgress once a list has been handled.
    void update() override;
    // Sends the list request to uri and handles the list.
    engine::Task GetRequest(std::string uri) { return handleGameList(std::move(uri)); }
    // The progress task of one stored thumbnail: the label names its game ("Loading " + name +
    // " Game"), until a later one names its own.
    engine::Task ShowDownloadProgress(std::string jcontentv);
    // One tick of the fallback clock.
    void callsec();
    // The player's way past the wait: stores the thumbnails downloaded so far at once, then opens
    // the hub, which shows a tile for each of them. Downloads still in flight end with the screen.
    void skip();
    static std::string fixJson(std::string_view json) { return cloud::fixJson(json); }

protected:
    LoadingScene(engine::HttpClient* http, cloud::BackendApi api, EntryLimit limit, engine::ImageLoader* images)
        : GameListDownloads(http, std::move(api), limit, "trying to get bgames", images) {}
    engine::Component& owner() override { return *this; }
    void thumbnailStored(int imgcnt, const std::string& name) override;
    // Leaves once the list has been handled and every entry it took is settled.
    void testLeave(std::optional<int> filesInImages) override;

private:
    // Steps 2 to 5 of the start-up; the first failure ends them.
    base::Result<void> startUp();
    bool leaving_ = false;  // the hub has been asked for; the screen is left once
};

class LoadingScene2 : public LoadingScene {
public:
    LoadingScene2(engine::HttpClient* http, cloud::BackendApi api, engine::ImageLoader* images = nullptr)
        : LoadingScene(http, std::move(api), EntryLimit::EveryEntry, images) {}
    const char* typeName() const override { return "LoadingScene2"; }
};
