#pragma once
// The remote scene pack loader. When it starts it opens "runner_template_a" (DownloadFiles),
// unless its screen authors it to wait for a person (StartAction::WaitForPress, the "Scene packs"
// screen). kStart fetches the pack at `url` through the engine's download cache (cache version
// 0: a pack cached for the address is taken from the disk without a request), reads it, writes the
// first scene's level document where its play screen reads it and opens that screen.
//
// A pack is data only: the reader (scenepacks/scene_pack.h) refuses a hostile one before
// anything is written, and the only file written from a pack is the first scene's level document,
// "DownloadedLevels/" + name + "_CustomLevel.json" through the data folder's safe paths. A
// refused pack is removed from the cache and logged; a failed download is logged as
// "WWW download had an error:" + the error text. Either way nothing opens and `downloaded` stays 0,
// and `failureTxt` (when the screen gives one) says so in the product's words, until the next try.
//
// Frame-loop thread only. The cache is borrowed (main owns it) and must outlive the component's
// tasks; without one kStart fails as a download that could not start. Widgets are weak handles set
// by the screen; any may be missing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "level/data_folder.h"
#include "platform/engine.h"
#include "platform/engine/download_cache.h"
#include "scenepacks/scene_pack.h"

class remotesceneload : public engine::Component {
public:
    enum class StartAction { DownloadFiles, WaitForPress };
    static constexpr const char* kOpenOnStart = "runner_template_a";
    static constexpr const char* kDownloadErrorPrefix = "WWW download had an error:";

    remotesceneload(engine::DownloadCache* cache, level::DataFolder folder, StartAction onStart)
        : cache_(cache), folder_(std::move(folder)), onStart_(onStart) {}
    const char* typeName() const override { return "remotesceneload"; }

    std::string url;
    engine::Handle<engine::GameObject> Canvasu;
    engine::Handle<engine::Slider> downloadProgressSlider;
    engine::Handle<engine::Text> downloadProgressTxt;
    engine::Handle<engine::Text> failureTxt;
    std::int32_t downloaded = 0;
    std::shared_ptr<const scenepacks::ScenePack> bundle;
    float progress = 0;
    engine::AsyncOperation<engine::CachedDownload> www;

    // The play screens a pack's scene may open in, each with how it learns its level.
    static bool isPackScreen(std::string_view screen);
    // "{0:0%}": the progress as a whole percentage, rounded (0.999 gives "100%").
    static std::string percentText(float value);

    void start() override;
    engine::Task DownloadFiles();
    engine::Task kStart();
    void kUpdate();
    engine::Task ShowDownloadProgress(engine::AsyncOperation<engine::CachedDownload> download);
    void LoadAssetBundleScene(const std::string& screen);
    engine::Task LoadSceneAsync(std::string screen);
    // The screen's Start button: kStart, with ShowDownloadProgress on its download while it runs.
    void startWithProgress();

private:
    // Reads the fetched pack into `bundle`; the refusal, else nothing.
    base::Result<void> takePack(const engine::CachedDownload& fetched);
    void tellFailure(const std::string& text);
    // Writes the scene's level document where its screen reads it and opens the screen.
    base::Result<void> openScene(const scenepacks::PackScene& scene);

    engine::DownloadCache* cache_;
    level::DataFolder folder_;
    StartAction onStart_;
};
