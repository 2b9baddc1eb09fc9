// Every screen of the app, as a person first sees it at the 576 x 1024 reference: no two widgets
// that take input lie on top of each other unless one is meant to cover the other.
#include <gtest/gtest.h>

#include "content/screen_list.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// Every screen of the app at the 576 x 1024 reference, with the services the app wires them with.
class Screens : public ::testing::Test, protected testsupport::AppParts {
protected:
    void SetUp() override {
        fx.screenSize = {576, 1024};
        fx.create();
        wire(*fx.engine, fx.dataDir);
        content::registerScreens(fx.screens, *services);
    }
    void TearDown() override { fx.engine.reset(); }

    testsupport::EngineFixture fx;
};

}  // namespace

TEST_F(Screens, NoTwoInputWidgetsOverlapOnAnyScreen) {
    ASSERT_GT(fx.screens.size(), 0u);
    for (const auto& entry : fx.screens.entries()) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(fx.engine->loadScreenNow(entry.name));
        fx.frames(3);  // every start has run (panels fill themselves there)
        const UiLayout layout = fx.engine->eventSystem().layout();
        for (const InputOverlap& o : findInputOverlaps(layout)) ADD_FAILURE() << o.describe();
    }
}

// The built-in modes are reached from the hub, and each leads back to the modes.
TEST_F(Screens, TheHubLeadsToTheModesAndEachModeBackToThem) {
    const auto tapAndSwitch = [&](const char* button, const std::string& screen) {
        SCOPED_TRACE(button);
        GameObject* target = fx.scene().find(button);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(fx.engine->eventSystem().tap(*target));
        ASSERT_TRUE(fx.runUntil([&] { return fx.scene().name() == screen; }, 10));
        fx.frames(2);
    };
    ASSERT_TRUE(fx.engine->loadScreenNow("runner3"));
    fx.frames(2);
    tapAndSwitch("ModesButton", "Modes");
    tapAndSwitch("RunnerModePlay", "runner_template_a");
    tapAndSwitch("BackButton", "Modes");
    tapAndSwitch("FighterModePlay", "Fighter");
    tapAndSwitch("BackButton", "Modes");
    tapAndSwitch("BackButton", "runner3");
}

// The bottom bar marks the tab of the screen it is on, and only that one.
TEST_F(Screens, TheBottomBarMarksTheTabOfTheScreenItIsOn) {
    const std::pair<const char*, const char*> screens[] = {
        {"runner3", "GamesTab"}, {"MyGames", "MyGamesTab"}, {"SavedScenes", "SavedTab"}, {"Modes", ""}};
    for (const auto& [screen, marked] : screens) {
        SCOPED_TRACE(screen);
        ASSERT_TRUE(fx.engine->loadScreenNow(screen));
        fx.frames(2);
        for (const char* tab : {"GamesTab", "MyGamesTab", "SavedTab", "ProfileTab"}) {
            GameObject* t = fx.scene().find(tab);
            ASSERT_NE(t, nullptr) << tab;
            const bool bold = t->getComponentInChildren<Text>()->fontStyle == FontStyle::Bold;
            EXPECT_EQ(bold, std::string(tab) == marked) << tab;
        }
    }
}

// The editor's Home leads back to the games: at once from an untouched level, after asking once
// something was done (Stay keeps the level, Leave goes).
TEST_F(Screens, TheEditorsHomeButtonLeadsToTheGamesAskingOnceSomethingWasDone) {
    const auto tap = [&](const char* name) {
        SCOPED_TRACE(name);
        GameObject* g = fx.scene().find(name);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(fx.engine->eventSystem().tap(*g));
        fx.frames(2);
    };
    ASSERT_TRUE(fx.engine->loadScreenNow("Editor"));
    fx.frames(2);
    tap("HomeButton");
    EXPECT_TRUE(fx.runUntil([&] { return fx.scene().name() == "runner3"; }, 10));

    ASSERT_TRUE(fx.engine->loadScreenNow("Editor"));
    fx.frames(2);
    tap("CubeButton");
    ASSERT_NE(fx.scene().find("Cube"), nullptr);
    tap("HomeButton");
    EXPECT_EQ(fx.scene().name(), "Editor");
    ASSERT_NE(fx.scene().find("LeaveCard"), nullptr);
    tap("LeaveCardCancel");
    EXPECT_EQ(fx.scene().find("LeaveCard"), nullptr);
    EXPECT_NE(fx.scene().find("Cube"), nullptr) << "Stay keeps the level";
    tap("HomeButton");
    tap("LeaveCardConfirm");
    EXPECT_TRUE(fx.runUntil([&] { return fx.scene().name() == "runner3"; }, 10));
}

// Escape is the back key wherever the top bar has a Back button.
TEST_F(Screens, EscapeGoesBackWhereTheTopBarHasABackButton) {
    ASSERT_TRUE(fx.engine->loadScreenNow("runner3"));
    fx.frames(2);
    ASSERT_TRUE(fx.engine->loadScreenNow("Modes"));
    fx.frames(2);
    fx.engine->input().setKey(Key::Escape, true);
    fx.frames(1);
    fx.engine->input().setKey(Key::Escape, false);
    EXPECT_TRUE(fx.runUntil([&] { return fx.scene().name() == "runner3"; }, 5));
    fx.frames(2);
    fx.engine->input().setKey(Key::Escape, true);
    fx.frames(3);
    fx.engine->input().setKey(Key::Escape, false);
    EXPECT_EQ(fx.scene().name(), "runner3") << "the hub has no way back";
}

// Moves by build index: Create (on every screen with the bottom bar) opens the screen at index 1,
// the editor; the profile's Back goes to the screen before it in build order, the editor too.
TEST_F(Screens, CreateOpensBuildIndexOneAndTheProfilesBackGoesBackByBuildOrder) {
    const auto tapAndSwitch = [&](const char* button, const std::string& screen) {
        SCOPED_TRACE(button);
        GameObject* target = fx.scene().find(button);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(fx.engine->eventSystem().tap(*target));
        ASSERT_TRUE(fx.runUntil([&] { return fx.scene().name() == screen; }, 10));
        fx.frames(2);
    };
    ASSERT_EQ(fx.screens.byIndex(1)->name, "Editor");
    ASSERT_TRUE(fx.engine->loadScreenNow("runner3"));
    fx.frames(2);
    tapAndSwitch("CreateTab", "Editor");
    EXPECT_EQ(fx.scene().buildIndex(), 1);
    ASSERT_TRUE(fx.engine->loadScreenNow("profile"));
    fx.frames(2);
    ASSERT_EQ(fx.scene().buildIndex(), 2);
    tapAndSwitch("BackButton", "Editor");
}
