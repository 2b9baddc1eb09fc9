#include "content/screen_list.h"

#include "content/screens/boot_screen.h"
#include "content/screens/editor_screen.h"
#include "content/screens/profile_screen.h"

namespace content {

void registerScreens(engine::ScreenRegistry& registry, AppServices& services) {
    registry.add(kBootScreen, [&services](engine::Scene& s) { buildBootScreen(s, services); });
    registry.add(kEditorScreen, [&services](engine::Scene& s) { buildEditorScreen(s, services); });
    registry.add(kProfileScreen, [&services](engine::Scene& s) { buildProfileScreen(s, services); });
}

}  // namespace content
