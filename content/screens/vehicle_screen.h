#pragma once
// "Vehicle": the built-in level "ring" (content/levels/ring_CustomLevel.json: the car template on a
// small closed road) on a grass field. Its four checkpoints, in the level's order (the first is the
// start and finish line), are counted by a race checkpoint manager; the HUD shows the
// lap count, the running lap time, the last and the best lap, the gear and the speed. Keys: W / Up
// gas, S / Down brake (reverse at a standstill after Left Control), A / D or the arrows steer, Left
// Shift neutral; a game controller's triggers and left stick do the same. Back leads to the Modes
// screen.
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

inline constexpr const char* kVehicleScreen = "Vehicle";
// The level it plays, also the track's name for its best lap file in the data folder
// ("bestlap_" + name + ".txt").
inline constexpr const char* kVehicleLevel = "ring";

void buildVehicleScreen(engine::Scene& scene, AppServices& services);

// "Drive": the published game chosen in a grid (GridViewGames::scenenamexs) in the vehicle mode,
// from its downloaded document: its car is driven, its checkpoints (if any) counted; Back leads to
// the game's page, which offers Drive for a level that holds the car template.
inline constexpr const char* kDriveScreen = "Drive";
inline constexpr const char* kCarTemplate = "Car";
void buildDriveScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
