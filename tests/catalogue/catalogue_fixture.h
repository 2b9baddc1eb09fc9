#pragma once
// The catalogue's screens in a tiny engine (manual clock, null renderer, a fresh data folder)
// against a real plovik-server seeded with known games, or against a recording server where a
// reply must be shaped by hand. The screens the catalogue opens by name are registered empty, so a
// test sees where it went.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/screen_names.h"
#include "cloud/backend_api.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace cattest {

// A PNG of w x h in one colour.
std::string pngOf(int w, int h, engine::Vec4 colour);
// A thumbnail (576 x 1024) whose colour tells games apart.
std::string thumbnailFor(const std::string& game);
// A one-object level document naming game in its LevelName.
std::string levelFor(const std::string& game);

struct SeedGame {
    std::string name;
    long plays = 0;
    long likes = 0;
};

// "images/" + name + ".png" in folder for every name, each a distinct thumbnail.
void storeThumbnails(const std::filesystem::path& dataDir, const std::vector<std::string>& names);

struct CatalogueFixture : testsupport::EngineFixture {
    static constexpr const char* kStartScreen = "start";

    std::unique_ptr<testsupport::TempDir> seedFolder;
    std::unique_ptr<testsupport::TestServer> server;
    std::string backend;  // the backend's base address
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<engine::ImageLoader> images;
    // With adverts set before open(): one interstitial placement, "Interstitial Ad", that loads
    // when asked, promoting the backend's games, ticked after every frame.
    bool adverts = false;
    std::unique_ptr<platform::ads::Ads> ads;
    // Set before open(): settings beyond the backend host, and how long a frame waits for I/O.
    std::function<void(engine::Settings&)> adjustSettings;
    std::chrono::milliseconds settleBudget{std::chrono::seconds(10)};

    ~CatalogueFixture();

    // A real plovik-server whose new data folder is seeded with games, listed in this order, under
    // account.
    void useSeededServer(const std::vector<SeedGame>& games, const std::string& account = "samples@plovik.app");
    // Any other backend (a recording server, an address nobody answers).
    void useBackend(std::string url) { backend = std::move(url); }

    // Creates the engine, the HTTP client and the image loader, registers the start screen (built by
    // build) and the empty screens the catalogue opens, and loads the start screen.
    void open(std::function<void(engine::Scene&)> build);
    cloud::BackendApi api() const { return cloud::BackendApi(backend); }
    std::string screenName() { return engine->activeScene() ? engine->activeScene()->name() : std::string(); }
    // Frames until the active screen is name; the frames it took, or -1.
    int framesUntilScreen(const std::string& name, int maxFrames);
    std::string readData(const std::string& relative) const;
    bool dataExists(const std::string& relative) const;
    int fileCount(const std::string& folder) const;
    // The interstitial placement (with adverts), loaded and ready to show (or already shown by a
    // screen that shows what is loaded).
    platform::ads::Placement& loadedInterstitial();

private:
    std::function<void(engine::Scene&)> build_;
};

}  // namespace cattest
