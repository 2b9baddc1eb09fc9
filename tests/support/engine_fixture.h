#pragma once
// A tiny engine for tests: manual clock at 60 frames a second (or frameSeconds), null renderer (64 x 32
// unless the test sets screenSize before create), captured log, a fresh temporary data folder (removed
// after the engine), and screens registered by the test.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

struct EngineFixture {
    engine::Log log{false};
    engine::LogCapture capture{log};
    engine::ScreenRegistry screens;
    TempDir dataFolder{"engine"};  // outlives the engine: declared before it
    std::filesystem::path dataDir = dataFolder.path();
    std::unique_ptr<engine::Engine> engine;
    double frameSeconds = 1.0 / 60.0;  // the manual clock's frame, set before create()
    engine::Vec2 screenSize{64, 32};

    // Creates the engine (services that need its queue can be made next); screens may still be
    // registered until the first load. settleBudget: how long a frame waits for I/O in flight.
    engine::Engine& create(engine::Settings settings = engine::Settings::buildDefaults(),
                           std::chrono::milliseconds settleBudget = std::chrono::seconds(10)) {
        engine::EngineConfig cfg;
        cfg.dataDir = dataDir;
        cfg.settings = std::move(settings);
        cfg.settleBudget = settleBudget;
        engine = std::make_unique<engine::Engine>(
            log, screens, cfg, std::make_unique<engine::ManualClock>(frameSeconds),
            std::make_unique<engine::NullRenderer>(static_cast<int>(screenSize.x), static_cast<int>(screenSize.y)));
        return *engine;
    }
    // Creates the engine once all screens are registered and loads the first one.
    engine::Engine& start(const std::string& firstScreen) {
        create();
        engine->loadScreenNow(firstScreen);
        return *engine;
    }
    // Steps frames until done() holds or maxFrames have run; true when it held.
    template <class Pred>
    bool runUntil(Pred done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            engine->step();
        }
        return done();
    }
    engine::Scene& scene() { return *engine->activeScene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->step();
    }
};

}  // namespace testsupport
