/*
 * Start-up makes the folders, resets the list file and launches the list task; after that the
 * inherited downloads, the per-frame slider and the repeating clock run side by side. testLeave
 * opens the hub when the thumbnails are settled and callsec when time runs out. Both go through
 * leaving_, so whichever comes first keeps the other from opening the hub again.
 */
#include "catalogue/components/loading_scene.h"

#include "catalogue/screen_names.h"
#include "level/data_folder.h"

namespace files = engine::files;

void LoadingScene::start() {
    engine().setSleepTimeout(engine::Engine::kNeverSleep);  // global; stays after the screen
    if (auto done = startUp(); !done) {
        // The failure text replaces the content of the list file. The result of this write is
        // dropped; the log line below still reports the start-up failure.
        const level::DataFolder folder(engine().dataDir());
        (void)files::writeFileAtomic(folder.availableScenesFile(), done.error().message);
        log().info(done.error().message);
    }
    // Started even after a failed start-up, since the clock is then what still leaves the screen.
    invokeRepeating([this] { callsec(); }, kTickSeconds, kTickSeconds);
}

base::Result<void> LoadingScene::startUp() {
    countscenes = 0;
    const level::DataFolder folder(engine().dataDir());
    for (const auto& dir : {folder.imagesFolder(), folder.downloadedLevelsFolder()}) {
        std::error_code ec;
        // With an error code the test does not throw: an unreadable path counts as no directory,
        // and creating it then reports the failure.
        if (std::filesystem::is_directory(dir, ec)) {
            log().info("exist");
        } else if (auto made = files::createDirectories(dir); !made) {
            return made;
        }
    }
    if (auto written = files::writeFileAtomic(folder.availableScenesFile(), "kkh"); !written) return written;
    if (!startTask(GetRequest(api_.checkGames().url))) return base::Error{"the loader is not running"};
    return {};
}

void LoadingScene::thumbnailStored(int /*imgcnt*/, const std::string& name) {
    startTask(ShowDownloadProgress(name));
}

void LoadingScene::testLeave(std::optional<int> /*filesInImages*/) {
    // A list from which nothing was taken passes at once, 0 < 0 being false.
    if (leaving_ || !listHandled() || settledThumbnails() < takenThumbnails()) return;
    leaving_ = true;
    leaveForHub();
}

void LoadingScene::update() {
    engine::Slider* slider = downloadProgressSlider.get();
    if (!slider || !listHandled()) return;
    const double share = thumbnailProgress(time().time());
    // With a range of 2 to 10, a share of 0.25 sets 2 + 0.25 * 8 = 4.
    slider->setValue(slider->minValue + static_cast<float>(share) * (slider->maxValue - slider->minValue));
}

engine::Task LoadingScene::ShowDownloadProgress(std::string jcontentv) {
    if (engine::Text* label = downloadProgressTxt.get()) label->text = "Loading " + jcontentv + " Game";
    co_return;
}

void LoadingScene::callsec() {
    totaltime += kTickMilliseconds;
    // Equality is enough because the total moves in steps of 5000: the 18th tick hits 90000
    // exactly and later ticks pass it by. The step must keep dividing the limit, or the screen
    // would never time out.
    if (totaltime == kLeaveAfterMilliseconds && !leaving_) {
        leaving_ = true;
        engine().loadScreen(catalogue::kHubScreen);
    }
}

void LoadingScene::skip() {
    storeWaitingThumbnails();
    engine().loadScreen(catalogue::kHubScreen);
}

