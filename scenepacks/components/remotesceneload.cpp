/*
 * Fetches a scene pack, checks it, and opens its first scene in a play screen. kStart runs the
 * chain: the download lands in www, takePack turns the file into bundle, and openScene writes the
 * level document, tells the screen which level to use and loads it. Only a run that gets through
 * all of this sets downloaded to 1, after which kStart does nothing. Progress display is separate
 * and merely polls the download.
 */
#include "scenepacks/components/remotesceneload.h"

#include <cmath>

#include "catalogue/components/grid_view_games.h"
#include "catalogue/screen_names.h"

namespace {

// "testplayer" builds GridViewGames::scenenamexs from "DownloadedLevels"; it is the one play
// screen whose level a pack can choose without replacing a built-in level.
void chooseForTestPlayer(const std::string& level) { GridViewGames::scenenamexs = level; }

struct PackScreen {
    std::string_view name;
    void (*choose)(const std::string& level);
};
// The single list behind both isPackScreen, which the pack reader calls, and openScene, so a
// screen accepted while reading also has a way to receive its level.
constexpr PackScreen kPackScreens[] = {{catalogue::kPlayScreen, chooseForTestPlayer}};

const PackScreen* packScreen(std::string_view name) {
    for (const PackScreen& s : kPackScreens)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace

bool remotesceneload::isPackScreen(std::string_view screen) { return packScreen(screen) != nullptr; }

// 0.125 gives exactly 12.5 and so "13%".
std::string remotesceneload::percentText(float value) {
    // A custom "0%" format: times 100, rounded half away from zero to a whole number.
    return std::to_string(static_cast<long>(std::lround(static_cast<double>(value) * 100.0))) + "%";
}

void remotesceneload::start() {
    if (onStart_ == StartAction::DownloadFiles) startTask(DownloadFiles());
}

// Fetches nothing, despite its name: it asks for the kOpenOnStart screen and ends after a short
// wait.
engine::Task remotesceneload::DownloadFiles() {
    engine().loadScreen(kOpenOnStart);
    co_await engine::WaitForSeconds{0.01};
}

engine::Task remotesceneload::kStart() {
    if (downloaded == 1) co_return;
    tellFailure("");
    // Without a cache an already finished, failed download stands in, so the one error branch
    // below covers both cases. Past that branch cache_ is not null, which takePack and the ready()
    // call rely on.
    www = cache_ ? cache_->fetch(url, 0)
                 : engine::completedOperation(engine::CachedDownload{false, false, "no download cache", {}, 0});
    const engine::CachedDownload fetched = co_await www;
    if (!fetched.ok) {
        log().error(std::string(kDownloadErrorPrefix) + fetched.error);
        tellFailure("The pack could not be downloaded (" + fetched.error + ").");
        co_return;
    }
    if (auto taken = takePack(fetched); !taken) {
        log().error(taken.error().message);
        tellFailure("The pack was refused: " + taken.error().message + ".");
        co_return;
    }
    // Ends the try without a message; bundle is already set, but downloaded is not.
    if (!cache_->ready()) co_return;
    const scenepacks::PackScene& first = bundle->scenes.front();
    log().info(first.document);
    if (auto opened = openScene(first); !opened) {
        log().error(opened.error().message);
        tellFailure("The pack's first scene could not be opened: " + opened.error().message + ".");
        co_return;
    }
    downloaded = 1;
}

base::Result<void> remotesceneload::takePack(const engine::CachedDownload& fetched) {
    auto bytes = engine::files::readFile(fetched.path);
    if (!bytes) return base::Error{"scene pack refused: it cannot be read: " + bytes.error().message};
    scenepacks::PackChecks checks;
    checks.nameProblem = [](std::string_view name) { return level::gameNameProblem(name); };
    checks.knownScreen = [](std::string_view screen) { return isPackScreen(screen); };
    scenepacks::PackLimits limits;
    // The pack limit can only be lowered here: a cache with a smaller maximum wins over the
    // reader's default.
    limits.maxPackBytes = std::min<std::uint64_t>(limits.maxPackBytes, cache_->maxBytes());
    auto pack = scenepacks::readPack(*bytes, checks, limits);
    if (!pack) {
        // A refused pack is not kept, so a mended one at the same address is fetched next time.
        (void)engine::files::removeFile(fetched.path);
        return pack.error();
    }
    bundle = std::make_shared<const scenepacks::ScenePack>(std::move(*pack));
    return {};
}

base::Result<void> remotesceneload::openScene(const scenepacks::PackScene& scene) {
    const PackScreen* screen = packScreen(scene.screen);
    const scenepacks::PackEntry* document = bundle->entry(scene.document);
    // Both lookups come before the write, so a scene that cannot open leaves no file behind.
    if (!screen || !document) return base::Error{"scene pack refused: scene \"" + scene.name + "\" cannot open"};
    auto path = folder_.downloadedLevel(scene.name);
    if (!path) return path.error();
    if (auto written = engine::files::writeFileAtomic(*path, document->bytes); !written)
        return base::Error{"The level document of the scene pack could not be written: " + written.error().message};
    // The order matters: the document must be on disk and the level chosen before the screen that
    // reads them loads. A failed write returns earlier and leaves the chosen level as it was.
    screen->choose(scene.name);
    if (!engine().loadScreen(scene.screen)) return base::Error{"scene pack screen " + scene.screen + " cannot open"};
    return {};
}

// Unlike ShowDownloadProgress, this also stores the value in progress, and it reads whatever
// download www holds at the moment.
void remotesceneload::kUpdate() {
    progress = www.progress();
    log().info("progress");
    if (downloadProgressSlider) downloadProgressSlider->setValue(progress);
    if (downloadProgressTxt) downloadProgressTxt->text = percentText(progress);
}

// Holds its own handle to the download, so a later assignment to www does not change what it
// watches. At the end the slider goes back to 0 while the text keeps the last value polled, which
// may be below 100%.
engine::Task remotesceneload::ShowDownloadProgress(engine::AsyncOperation<engine::CachedDownload> download) {
    while (!download.isDone()) {
        const float p = download.progress();
        if (downloadProgressSlider) downloadProgressSlider->setValue(p);
        if (downloadProgressTxt) downloadProgressTxt->text = percentText(p);
        co_await engine::WaitForSeconds{0.01};
    }
    if (downloadProgressSlider) downloadProgressSlider->setValue(0);
}

void remotesceneload::LoadAssetBundleScene(const std::string& screen) {
    engine().loadScreen(screen);
    if (Canvasu) Canvasu->setActive(false);
}

// The name is taken by value because the task outlives the call; a reference could dangle after
// the first wait.
engine::Task remotesceneload::LoadSceneAsync(std::string screen) {
    const engine::AsyncOperation<bool> switched = engine().loadScreenAsync(screen);
    while (!switched.isDone()) co_await engine::NextFrame{};
}

// kStart has to be started first: it sets www before its first wait, and the test below reads it.
// With no cache, or after a finished run, www is already done and no progress task starts.
void remotesceneload::startWithProgress() {
    startTask(kStart());
    if (www.valid() && !www.isDone()) startTask(ShowDownloadProgress(www));
}

void remotesceneload::tellFailure(const std::string& text) {
    if (engine::Text* t = failureTxt.get()) t->text = text;
}
