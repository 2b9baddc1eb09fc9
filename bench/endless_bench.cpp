// One frame of the "Endless" screen with its 15 tiles while the run goes: the generator scrolling
// the chain (every tile's colliders follow), recycling, the player's body in the physics step and
// the labels. The run is kept going (gameOver cleared each frame) and the player jumps whenever it
// can (Jump called each frame), so contacts come and go as in play. Headless at 576 x 1024:
//   EndlessFrame/0   without drawing (the null renderer): the frame's own work
//   EndlessFrame/1   on the GL renderer (llvmpipe without a GPU, 4 samples per pixel as the app
//                    makes it), with the read-back that makes the headless renderer draw
//
// Measured here (release, llvmpipe on a shared machine, medians of 5, three runs): EndlessFrame/0
// 0.011 ms; EndlessFrame/1 2.8 to 4.3 ms wall, 0.94 to 0.96 ms of it this thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_folder.h"
#include "content/screens/endless_screen.h"
#include "play/components/endless_player.h"
#include "play/components/sc_ground_generator.h"
#include "platform/engine.h"
#include "platform/render_gl.h"
#include "tests/support/app_parts.h"

namespace {

struct Endless : testsupport::AppParts {
    bench::BenchFolder folder{"endless-bench"};  // the data folder; outlives the engine
    engine::Log log{false};
    engine::ScreenRegistry screens;
    std::unique_ptr<engine::Engine> engine;

    // False (with the reason in error) when GL cannot start.
    bool start(bool drawn, std::string& error) {
        std::unique_ptr<engine::Renderer> renderer;
        if (drawn) {
            platform::render_gl::RenderOptions options;
            options.samples = 4;
            auto made = platform::render_gl::createHeadlessRenderer(576, 1024, options);
            if (!made) {
                error = made.error().message;
                return false;
            }
            renderer = std::move(made).value();
        } else {
            renderer = std::make_unique<engine::NullRenderer>(576, 1024);
        }
        engine::EngineConfig cfg;
        cfg.dataDir = folder.path();
        screens.add(content::kEndlessScreen, [this](engine::Scene& s) { content::buildEndlessScreen(s, *services); });
        engine = std::make_unique<engine::Engine>(log, screens, cfg, std::make_unique<engine::ManualClock>(),
                                                  std::move(renderer));
        wire(*engine, cfg.dataDir);
        SC_GroundGenerator::gameStarted = true;
        engine->loadScreenNow(content::kEndlessScreen);
        for (int i = 0; i < 60; ++i) engine->step();
        return true;
    }
};

void EndlessFrame(benchmark::State& state) {
    Endless e;
    std::string error;
    const bool drawn = state.range(0) != 0;
    if (!e.start(drawn, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SC_GroundGenerator* g = SC_GroundGenerator::instance.get();
    if (!g || g->spawnedTiles.size() != 15) {
        state.SkipWithError("the chain is not there");
        return;
    }
    engine::GameObject* p = e.engine->activeScene()->find("Player");
    EndlessPlayer* player = p ? p->getComponent<EndlessPlayer>() : nullptr;
    if (!player) {
        state.SkipWithError("no player");
        return;
    }
    for (auto _ : state) {
        // Not through Space: Space after a contact in this frame's steps would reload the screen.
        g->gameOver = false;
        player->Jump();
        e.engine->step();
        if (drawn) benchmark::DoNotOptimize(e.engine->readScreen());
    }
    state.counters["score"] = g->score;
}
BENCHMARK(EndlessFrame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
