// The editor session of tests/app/editor_session.txt (docs/playing.md shows it): run section by section
// in-process on the real editor screen, looking at the scene between the sections, then by the
// real plovik binary, which must save the very same document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/automation_script.h"
#include "platform/engine.h"
#include "tests/app/editor_session_checks.h"
#include "tests/support/editor_app.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

class EditorSession : public ::testing::Test {
protected:
    void SetUp() override {
        EngineConfig cfg;
        cfg.dataDir = dir.path() / "data";
        app.registerScreens(screens);
        engine = std::make_unique<Engine>(log, screens, cfg, std::make_unique<ManualClock>(),
                                          std::make_unique<NullRenderer>(576, 1024));
        app.wire(*engine, cfg.dataDir);
        engine->loadScreenNow("Start");
    }
    // Runs one section of the session to its end.
    void run(const std::string& name, const std::string& steps) {
        SCOPED_TRACE(name);
        auto parsed = app::AutomationScript::parse(steps);
        ASSERT_TRUE(parsed) << parsed.error().message;
        app::AutomationScript script = std::move(parsed).value();
        script.attach(log);
        engine->setAfterFrame([&](Engine& e) { script.afterFrame(e); });
        for (int frame = 0; frame < 3000 && !script.finished(); ++frame) engine->step();
        // The last step is seen by the next frame, and a key it pressed is let go after that one.
        engine->step();
        engine->step();
        engine->setAfterFrame(nullptr);
        ASSERT_TRUE(script.finished());
        ASSERT_FALSE(script.failed()) << capture.texts().back();
    }
    Log log{false};
    LogCapture capture{log};
    ScreenRegistry screens;
    testsupport::TempDir dir{"session"};
    testsupport::EditorApp app;
    std::unique_ptr<Engine> engine;
};

}  // namespace

TEST_F(EditorSession, PlaceMoveUndoRedoTurnGrowAndSaveExactlyWhatTheSceneHolds) {
    const auto parts = editor_session::sections(PLOVIK_EDITOR_SESSION);
    ASSERT_EQ(parts.size(), editor_session::sectionNames().size());
    editor_session::Checks checks;
    for (size_t i = 0; i < parts.size(); ++i) {
        ASSERT_EQ(parts[i].first, editor_session::sectionNames()[i]);
        run(parts[i].first, parts[i].second);
        checks.after(parts[i].first, *engine->activeScene(), dir.path() / "data");
        if (HasFatalFailure()) return;
    }

    // The app itself, headless, runs the same file to the same document.
    const auto appData = dir.path() / "app-data";
    const testsupport::PlovikRun r =
        testsupport::runPlovik("--headless --manual-clock --backend http://127.0.0.1:1 --data-dir " +
                               appData.string() + " --script " + PLOVIK_EDITOR_SESSION);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto appText = files::readFile(appData / "town_CustomLevel.json");
    ASSERT_TRUE(appText) << r.output;
    EXPECT_EQ(*appText, checks.saved());
}
