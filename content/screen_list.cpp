#include "content/screen_list.h"

#include "content/screens/boot_screen.h"
#include "content/screens/editor_screen.h"
#include "content/screens/play_screens.h"

namespace content {

void registerScreens(engine::ScreenRegistry& registry, AppServices& services) {
    registry.add(kBootScreen, [&services](engine::Scene& s) { buildBootScreen(s, services); });
    registry.add(kEditorScreen, [&services](engine::Scene& s) { buildEditorScreen(s, services); });
    registry.add(kTestPlayerScreen, [&services](engine::Scene& s) { buildTestPlayerScreen(s, services); });
    registry.add(kPlayerWorkingScreen, [&services](engine::Scene& s) { buildPlayerWorkingScreen(s, services); });
    registry.add(kRunnerScreen, [&services](engine::Scene& s) { buildRunnerScreen(s, services); });
    registry.add(kFighterScreen, [&services](engine::Scene& s) { buildFighterScreen(s, services); });
}

}  // namespace content
