#include "content/screen_list.h"

#include "content/screens/boot_screen.h"

namespace content {

void registerScreens(engine::ScreenRegistry& registry, AppServices& services) {
    registry.add(kBootScreen, [&services](engine::Scene& s) { buildBootScreen(s, services); });
}

}  // namespace content
