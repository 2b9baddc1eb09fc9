// Every screen of the list builds and runs a few frames with no service wired in (as a layout check
// builds them), and the list is what the app registers, in build order.
#include <gtest/gtest.h>

#include "content/screen_list.h"
#include "content/screens/profile_screen.h"
#include "tests/support/engine_fixture.h"

namespace {

TEST(Screens, EveryScreenRunsWithoutServicesAndTheListIsTheBuildOrder) {
    testsupport::EngineFixture fx;
    content::AppServices services{level::DataFolder(fx.dataDir)};
    content::registerScreens(fx.screens, services);
    fx.create();
    const auto& list = content::screenList();
    ASSERT_EQ(fx.screens.size(), list.size());
    EXPECT_EQ(std::string(list.front().name), content::kLoadingScreen);
    EXPECT_EQ(fx.screens.byName(content::kEditorScreen)->buildIndex, 1);
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].name);
        EXPECT_EQ(fx.screens.byIndex(static_cast<int>(i))->name, list[i].name);
        ASSERT_TRUE(fx.engine->loadScreenNow(list[i].name));
        fx.frames(3);
        EXPECT_EQ(fx.scene().name(), list[i].name);
    }
    for (const char* name : {"runner3", "GameView", "testplayer", "PlayerWorking", "profile"})
        EXPECT_NE(fx.screens.byName(name), nullptr) << name;
    EXPECT_EQ(content::screenNames().rfind("Loading, Editor, profile, runner3, ", 0), 0u);
    // The profile's Back goes back by build order, to the editor.
    EXPECT_EQ(fx.screens.byName(content::kProfileScreen)->buildIndex, 2);
}

}  // namespace
