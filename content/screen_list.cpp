#include "content/screen_list.h"

#include "content/play_modes.h"
#include "content/screens/catalogue_screens.h"
#include "content/screens/editor_screen.h"
#include "content/screens/loading_screen.h"
#include "content/screens/modes_screen.h"
#include "content/screens/play_screens.h"
#include "content/screens/profile_screen.h"
#include "content/screens/vehicle_screen.h"

namespace content {

namespace {

std::vector<ScreenEntry> buildOrder() {
    std::vector<ScreenEntry> list = {
        {kLoadingScreen, buildLoadingScreen},
        {kEditorScreen, buildEditorScreen},  // build index 1: ButtonsManager opens it
        {kProfileScreen, buildProfileScreen},  // right after the editor: its Back is goBack
        // ---- the catalogue's screens ----
        {kHubScreen, buildHubScreen},
        {kLoadingAllScreen, buildLoadingAllScreen},
        {kMyGamesScreen, buildMyGamesScreen},
        {kGameViewScreen, buildGameViewScreen},
        {kSavedScenesScreen, buildSavedScenesScreen},
        {kDemoScreen, buildDemoScreen},
        // ---- end of the catalogue's screens ----
        // ---- the play screens ----
        {kPlayScreen, buildTestPlayerScreen},
        {kPlayerWorkingScreen, buildPlayerWorkingScreen},
        {kDriveScreen, buildDriveScreen},
    };
    // ---- the play modes (content/play_modes.cpp), then the screen that lists them ----
    for (const PlayMode& mode : playModes()) list.push_back({mode.screen, mode.build});
    list.push_back({kModesScreen, buildModesScreen});
    return list;
}

}  // namespace

const std::vector<ScreenEntry>& screenList() {
    static const std::vector<ScreenEntry> list = buildOrder();
    return list;
}

void registerScreens(engine::ScreenRegistry& registry, AppServices& services) {
    // The closure copies the builder but only refers to services, so the services must outlive the
    // registry's use of it.
    for (const ScreenEntry& e : screenList())
        registry.add(e.name, [&services, build = e.build](engine::Scene& s) { build(s, services); });
}

std::string screenNames() {
    std::string out;
    // The separator goes before each name but the first, when out is still empty.
    for (const ScreenEntry& e : screenList()) out += (out.empty() ? "" : ", ") + std::string(e.name);
    return out;
}

}  // namespace content
