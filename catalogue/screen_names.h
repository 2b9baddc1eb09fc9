#pragma once
// The screens the catalogue and the detail view open by name. The names are fixed in code (other
// screens ask for them); content/screen_list registers a screen under each.
namespace catalogue {

inline constexpr const char* kHubScreen = "runner3";             // the all-games grid
inline constexpr const char* kGameViewScreen = "GameView";       // the detail view of one game
inline constexpr const char* kPlayScreen = "testplayer";         // plays the chosen published game
inline constexpr const char* kPlayerWorkingScreen = "PlayerWorking";  // plays the chosen saved scene

}  // namespace catalogue
