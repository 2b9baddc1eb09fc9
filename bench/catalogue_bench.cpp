// The hub with many stored thumbnails, headless at 576 x 1024 on the GL renderer (llvmpipe without a
// GPU), against a real plovik-server on loopback:
//   HubFirstScreen/N      from the hub's start until every tile the view shows has its picture
//                         and one frame has drawn them (first_screen_ms, the real time), then
//                         until all N tiles are made (all_tiles_ms); pictures_held is how many
//                         pictures the grid keeps then; peak_rss_mib is the process's peak
//                         resident memory (run one N per process to read it per size:
//                         --benchmark_filter=HubFirstScreen/1000).
//   HubScroll/N           the view scrolled through N tiles in 400 drawn frames: the slowest
//                         and the mean frame, and how many frames took over 16 ms.
//   DecodeThumbnail       one thumbnail's PNG decoded on the calling thread, for what one costs
//   LoaderDecodes/N       N thumbnails read and decoded through the image loader's workers alone
// The frame loop runs on a real clock with no pacing, as fast as it can, so that the figure is the
// work's and not a frame rate's. The thumbnails are the build's sample pictures, copied under N
// names.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "catalogue/components/grid_view_games.h"
#include "content/screen_list.h"
#include "content/screens/catalogue_screens.h"
#include "platform/engine.h"
#include "platform/render_gl.h"
#include "server/server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sample thumbnails of the build (576 x 1024 drawings of levels).
std::vector<std::string> samplePictures() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(PLOVIK_SEED_DIR))
        if (entry.path().extension() == ".png")
            if (auto bytes = engine::files::readFile(entry.path())) out.push_back(*bytes);
    return out;
}

// n thumbnails in data/images, named game0 .. game(n-1).
void storeThumbnails(const fs::path& data, int n) {
    const auto pictures = samplePictures();
    for (int i = 0; i < n; ++i)
        (void)engine::files::writeFileAtomic(data / "images" / ("game" + std::to_string(i) + ".png"),
                                             pictures[static_cast<size_t>(i) % pictures.size()]);
}

struct Hub {
    engine::Log log{false};
    engine::ScreenRegistry screens;
    std::unique_ptr<server::Server> backend;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<engine::ImageLoader> images;
    std::unique_ptr<content::AppServices> services;

    ~Hub() {
        engine.reset();
        images.reset();
        http.reset();
        if (backend) backend->stop();
    }

    bool start(const fs::path& root, std::string& error) {
        server::ServerOptions options;
        options.dataDir = root / "backend";
        options.log = [](std::string_view) {};
        auto started = server::Server::start(options);
        if (!started) {
            error = started.error().message;
            return false;
        }
        backend = std::move(started).value();
        auto renderer = platform::render_gl::createHeadlessRenderer(576, 1024);
        if (!renderer) {
            error = renderer.error().message;
            return false;
        }
        engine::EngineConfig cfg;
        cfg.dataDir = root / "data";
        cfg.settings.backendHost = backend->baseUrl();
        cfg.targetFrameRate = 0;  // no pacing: frames back to back
        screens.add(content::kHubScreen, [this](engine::Scene& s) { content::buildHubScreen(s, *services); });
        screens.add("empty", [](engine::Scene&) {});
        engine = std::make_unique<engine::Engine>(log, screens, cfg, std::make_unique<engine::RealClock>(),
                                                  std::move(renderer).value());
        http = std::make_unique<engine::HttpClient>(engine->mainThread(), log);
        images = std::make_unique<engine::ImageLoader>(engine->mainThread());
        services = std::make_unique<content::AppServices>(level::DataFolder(cfg.dataDir));
        services->http = http.get();
        services->images = images.get();
        return true;
    }

    // Tiles of the hub's grid that show a picture.
    size_t tilesShown() {
        engine::GameObject* grid = engine->activeScene()->find("Games");
        size_t n = 0;
        for (size_t i = 1; grid && i < grid->childCount(); ++i)
            if (auto* img = grid->child(i).child(1).getComponent<engine::UiImage>(); img && img->sprite) ++n;
        return n;
    }
    // Lets the count requests of the last visit finish, so they do not weigh on the next one.
    void drain() {
        engine->loadScreenNow("empty");
        engine->mainThread().settle(std::chrono::seconds(30));
    }
};

// The tiles of the hub's grid that the view shows (as of the last layout pass), and how many of
// them show their picture.
struct OnScreen {
    size_t tiles = 0;
    size_t shown = 0;
};
OnScreen onScreen(Hub& hub) {
    engine::GameObject* grid = hub.engine->activeScene()->find("Games");
    engine::GameObject* view = hub.engine->activeScene()->find("GamesView");
    OnScreen out;
    if (!grid || !view) return out;
    const engine::UiRect v = view->getComponent<engine::RectTransform>()->screenRect();
    for (size_t i = 1; i < grid->childCount(); ++i) {
        const engine::UiRect r = grid->child(i).getComponent<engine::RectTransform>()->screenRect();
        if (r.max.y <= v.min.y || r.min.y >= v.max.y || r.empty()) continue;
        ++out.tiles;
        if (auto* img = grid->child(i).child(1).getComponent<engine::UiImage>(); img && img->sprite) ++out.shown;
    }
    return out;
}

size_t tileCount(Hub& hub) {
    engine::GameObject* grid = hub.engine->activeScene()->find("Games");
    return grid && grid->childCount() > 0 ? grid->childCount() - 1 : 0;
}

rusage usageNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

void HubFirstScreen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bench::BenchFolder folder("catalogue-bench-hub");  // outlives the hub
    const fs::path& root = folder.path();
    storeThumbnails(root / "data", n);
    Hub hub;
    std::string error;
    if (!hub.start(root, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double firstMs = 0, allTilesMs = 0, frames = 0, held = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        hub.engine->loadScreenNow(content::kHubScreen);
        int stepped = 0;
        while (stepped < 100000) {
            hub.engine->step();
            ++stepped;
            const OnScreen now = onScreen(hub);
            if (now.tiles > 0 && now.shown == now.tiles) break;
        }
        benchmark::DoNotOptimize(hub.engine->readScreen());  // draws: the pictures on screen are uploaded
        const auto first = Clock::now();
        while (tileCount(hub) < static_cast<size_t>(n) && stepped < 200000) {
            hub.engine->step();
            ++stepped;
        }
        const auto all = Clock::now();
        firstMs += std::chrono::duration<double, std::milli>(first - begin).count();
        allTilesMs += std::chrono::duration<double, std::milli>(all - begin).count();
        frames += stepped;
        auto* games = hub.engine->activeScene()->find("Games")->getComponent<GridViewGames>();
        held += static_cast<double>(games->picturesHeld());
        state.PauseTiming();
        hub.drain();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_screen_ms"] = firstMs / runs;
    state.counters["all_tiles_ms"] = allTilesMs / runs;
    state.counters["frames"] = frames / runs;
    state.counters["pictures_held"] = held / runs;
    state.counters["peak_rss_mib"] = static_cast<double>(usageNow().ru_maxrss) / 1024.0;
}
BENCHMARK(HubFirstScreen)->Arg(20)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Scrolling the hub from the top to the bottom of n tiles, a little each frame (as a drag does),
// each frame drawn: the slowest and the mean frame.
void HubScroll(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bench::BenchFolder folder("catalogue-bench-scroll");
    const fs::path& root = folder.path();
    storeThumbnails(root / "data", n);
    Hub hub;
    std::string error;
    if (!hub.start(root, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    hub.engine->loadScreenNow(content::kHubScreen);
    for (int i = 0; i < 200000 && tileCount(hub) < static_cast<size_t>(n); ++i) hub.engine->step();
    auto* scroll = hub.engine->activeScene()->find("GamesView")->getComponent<engine::ScrollRect>();
    double worst = 0, total = 0, count = 0, over = 0;
    for (auto _ : state) {
        scroll->setNormalizedPosition({0, 1});
        hub.engine->step();
        // The screen's first draw (shaders, atlases, the first pictures' uploads) is the first
        // screen's cost (HubFirstScreen), not a scrolled frame's.
        benchmark::DoNotOptimize(hub.engine->readScreen());
        constexpr int kSteps = 400;
        for (int i = 1; i <= kSteps; ++i) {
            const auto begin = Clock::now();
            scroll->setNormalizedPosition({0, 1.0f - static_cast<float>(i) / kSteps});
            hub.engine->step();
            benchmark::DoNotOptimize(hub.engine->readScreen());
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            worst = std::max(worst, ms);
            if (ms > 16) ++over;
            total += ms;
            ++count;
        }
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["mean_frame_ms"] = total / count;
    state.counters["frames_over_16ms"] = over;
    state.counters["peak_rss_mib"] = static_cast<double>(usageNow().ru_maxrss) / 1024.0;
}
BENCHMARK(HubScroll)->Arg(20)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void DecodeThumbnail(benchmark::State& state) {
    const auto pictures = samplePictures();
    if (pictures.empty()) {
        state.SkipWithError("no sample pictures in " PLOVIK_SEED_DIR);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(engine::decodePng(pictures.front(), engine::kThumbnailImageLimits));
}
BENCHMARK(DecodeThumbnail)->Unit(benchmark::kMillisecond);

void LoaderDecodes(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bench::BenchFolder folder("catalogue-bench-loader");
    const fs::path& root = folder.path();
    storeThumbnails(root, n);
    engine::MainThreadQueue queue;
    engine::ImageLoader loader(queue);
    for (auto _ : state) {
        std::vector<engine::AsyncOperation<engine::Result<engine::Image>>> ops;
        for (int i = 0; i < n; ++i)
            ops.push_back(loader.loadPng(root / "images" / ("game" + std::to_string(i) + ".png"),
                                         engine::kThumbnailImageLimits));
        queue.settle(std::chrono::seconds(60));
        benchmark::DoNotOptimize(ops);
    }
    state.counters["workers"] = loader.workerCount();
}
BENCHMARK(LoaderDecodes)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
