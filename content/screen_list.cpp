#include "content/screen_list.h"

#include "content/screens/catalogue_screens.h"
#include "content/screens/editor_screen.h"
#include "content/screens/loading_screen.h"
#include "content/screens/modes_screen.h"
#include "content/screens/play_screens.h"
#include "content/screens/profile_screen.h"
#include "content/screens/vehicle_screen.h"

namespace content {

const std::vector<ScreenEntry>& screenList() {
    static const std::vector<ScreenEntry> list = {
        {kLoadingScreen, buildLoadingScreen},
        {kEditorScreen, buildEditorScreen},
        // ---- the catalogue's screens ----
        {kHubScreen, buildHubScreen},
        {kLoadingAllScreen, buildLoadingAllScreen},
        {kMyGamesScreen, buildMyGamesScreen},
        {kGameViewScreen, buildGameViewScreen},
        {kSavedScenesScreen, buildSavedScenesScreen},
        {kDemoScreen, buildDemoScreen},
        // ---- end of the catalogue's screens ----
        {kProfileScreen, buildProfileScreen},
        // ---- the play screens ----
        {kPlayScreen, buildTestPlayerScreen},
        {kPlayerWorkingScreen, buildPlayerWorkingScreen},
        {kRunnerScreen, buildRunnerScreen},
        {kFighterScreen, buildFighterScreen},
        {kVehicleScreen, buildVehicleScreen},
        {kModesScreen, buildModesScreen},
    };
    return list;
}

void registerScreens(engine::ScreenRegistry& registry, AppServices& services) {
    for (const ScreenEntry& e : screenList())
        registry.add(e.name, [&services, build = e.build](engine::Scene& s) { build(s, services); });
}

std::string screenNames() {
    std::string out;
    for (const ScreenEntry& e : screenList()) out += (out.empty() ? "" : ", ") + std::string(e.name);
    return out;
}

}  // namespace content
