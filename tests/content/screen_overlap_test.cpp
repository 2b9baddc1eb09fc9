// Every screen of the app, as a person first sees it at the 576 x 1024 reference: no two widgets
// that take input lie on top of each other unless one is meant to cover the other.
#include <gtest/gtest.h>

#include "content/levels/built_in_levels.h"
#include "content/play_modes.h"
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

// Every play mode of the table is reached from the hub through its card on the Modes screen (the
// list scrolled to it when it lies below), and leads back to the modes.
TEST_F(Screens, TheHubLeadsToEveryModesCardAndEachModeBackToThem) {
    const auto tapAndSwitch = [&](const std::string& button, const std::string& screen) {
        SCOPED_TRACE(button);
        GameObject* target = fx.scene().find(button);
        ASSERT_NE(target, nullptr);
        auto* list = fx.scene().find("ModesList");
        auto* scroll = list ? list->getComponent<ScrollRect>() : nullptr;
        bool tapped = fx.engine->eventSystem().tap(*target).ok();
        for (int i = 0; !tapped && scroll && i < 40; ++i) {
            scroll->scrollContentBy({0, 60});
            fx.frames(1);
            tapped = fx.engine->eventSystem().tap(*target).ok();
        }
        ASSERT_TRUE(tapped);
        ASSERT_TRUE(fx.runUntil([&] { return fx.scene().name() == screen; }, 10));
        fx.frames(2);
    };
    ASSERT_TRUE(fx.engine->loadScreenNow("runner3"));
    fx.frames(2);
    tapAndSwitch("ModesButton", "Modes");
    int cards = 0;
    for (const content::PlayMode& mode : content::playModes()) {
        if (mode.card.title.empty()) continue;
        ++cards;
        tapAndSwitch(std::string(mode.card.name) + "Play", mode.screen);
        tapAndSwitch("BackButton", "Modes");
    }
    EXPECT_GE(cards, 2);
    tapAndSwitch("BackButton", "runner3");
}

// The table is the one list of modes: each mode's screen is registered, in the table's order
// right before the Modes screen, and each level a mode plays ships with the app.
TEST(PlayModes, EveryModeIsAScreenBeforeTheModesScreenAndPlaysABuiltInLevel) {
    const auto& screens = content::screenList();
    const auto& modes = content::playModes();
    ASSERT_GE(screens.size(), modes.size() + 1);
    size_t at = 0;
    while (at < screens.size() && std::string(screens[at].name) != modes.front().screen) ++at;
    ASSERT_LE(at + modes.size() + 1, screens.size());
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(std::string(screens[at + i].name), modes[i].screen);
        EXPECT_EQ(screens[at + i].build, modes[i].build) << modes[i].screen;
        if (modes[i].level.empty()) continue;
        bool shipped = false;
        for (const content::BuiltInLevel& l : content::builtInLevels()) shipped = shipped || l.name == modes[i].level;
        EXPECT_TRUE(shipped) << modes[i].level;
    }
    EXPECT_EQ(std::string(screens[at + modes.size()].name), "Modes");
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
