/*
 * Prepares the local folders, sends the request for the game list and leaves for the hub when the
 * time runs out. start() runs startUp() and then starts the repeating callsec() clock whatever
 * startUp() returned, so a failed start-up still leaves the screen. Thumbnails come back through
 * thumbnailStored(), which starts a progress task for each.
 */
#include "catalogue/components/loading_scene.h"

#include "catalogue/screen_names.h"
#include "level/data_folder.h"

namespace files = engine::files;

void LoadingScene::start() {
    engine().setSleepTimeout(engine::Engine::kNeverSleep);  // global; stays after the screen
    if (auto done = startUp(); !done) {
        // The message replaces the content of the available-scenes file. The result of this write
        // is dropped, since the same message goes to the log anyway.
        const level::DataFolder folder(engine().dataDir());
        (void)files::writeFileAtomic(folder.availableScenesFile(), done.error().message);
        log().info(done.error().message);
    }
    invokeRepeating([this] { callsec(); }, kTickSeconds, kTickSeconds);
}

base::Result<void> LoadingScene::startUp() {
    countscenes = 0;
    const level::DataFolder folder(engine().dataDir());
    for (const auto& dir : {folder.imagesFolder(), folder.downloadedLevelsFolder()}) {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) {
            log().info("exist");
        } else if (auto made = files::createDirectories(dir); !made) {
            return made;
        }
    }
    if (auto written = files::writeFileAtomic(folder.availableScenesFile(), "kkh"); !written) return written;
    // Sent last, so the folders exist before a download can need them.
    if (!startTask(GetRequest(api_.checkGames().url))) return base::Error{"the loader is not running"};
    return {};
}

void LoadingScene::thumbnailStored(int imgcnt, const std::string& name) {
    startTask(ShowDownloadProgress(imgcnt, name));
}

// Takes the name by value, because the task goes on after its caller has returned. The widget
// handles are looked up again after each wait, as the widgets may be gone by then.
engine::Task LoadingScene::ShowDownloadProgress(int www, std::string jcontentv) {
    for (;;) {
        if (www >= allscences) {
            if (engine::Slider* slider = downloadProgressSlider.get()) slider->setValue(0);
            co_return;
        }
        if (engine::Slider* slider = downloadProgressSlider.get()) slider->setValue(static_cast<float>(www / 10));
        if (engine::Text* label = downloadProgressTxt.get()) label->text = "Loading " + jcontentv + " Game";
        co_await engine::WaitForSeconds{0.01};
    }
}

void LoadingScene::callsec() {
    totaltime += kTickMilliseconds;
    // Met on the 18th tick, 18 × 5000 = 90000. The equality makes it fire once, and needs a limit
    // that is a multiple of the tick.
    if (totaltime == kLeaveAfterMilliseconds) engine().loadScreen(catalogue::kHubScreen);
}

void LoadingScene::skip() {
    // Must come before the screen change, which ends the tasks of this screen.
    storeWaitingThumbnails();
    engine().loadScreen(catalogue::kHubScreen);
}

