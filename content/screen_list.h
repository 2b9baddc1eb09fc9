#pragma once
// The screens of the app in build order: the build index of a screen is its place in the list
// (ButtonsManager and goBack move by it). The first is the one the app opens. Names the code opens
// by name are fixed by the components that open them (catalogue/screen_names.h); the others are
// ours.
#include <string>
#include <vector>

#include "catalogue/screen_names.h"
#include "content/app_services.h"
#include "content/screens/editor_screen.h"
#include "content/screens/profile_screen.h"
#include "platform/engine/screens.h"

namespace content {

inline constexpr const char* kLoadingScreen = "Loading";        // fetches the catalogue at start
// kEditorScreen ("Editor") comes with the editor's screen.
inline constexpr const char* kHubScreen = catalogue::kHubScreen;  // "runner3": every game
inline constexpr const char* kLoadingAllScreen = "LoadingAll";  // the hub's refresh of every game
inline constexpr const char* kMyGamesScreen = "MyGames";
inline constexpr const char* kGameViewScreen = catalogue::kGameViewScreen;
inline constexpr const char* kSavedScenesScreen = "SavedScenes";
inline constexpr const char* kDemoScreen = "Demo";
inline constexpr const char* kPlayScreen = catalogue::kPlayScreen;
inline constexpr const char* kPlayerWorkingScreen = catalogue::kPlayerWorkingScreen;
// kProfileScreen ("profile") comes with the account's screen.

using ScreenBuild = void (*)(engine::Scene&, AppServices&);
struct ScreenEntry {
    const char* name;
    ScreenBuild build;
};

// Every screen, in build order.
const std::vector<ScreenEntry>& screenList();
void registerScreens(engine::ScreenRegistry& registry, AppServices& services);
// "Loading, Editor, runner3, ...": the names, for messages.
std::string screenNames();

}  // namespace content
