#pragma once
// The endless runner's tile, the asset template "PlatformTile": a platform 4 wide and
// kPlatformTileLength long along z, its top at y = 0 and its origin in the middle, with a collider
// over the whole platform; "StartPoint" and "EndPoint" at its near and far ends (z = -6 and 6);
// three obstacle variants tagged "Obstacle", each with its own collider and all switched on as
// built (the generator chooses): "ObstacleBlock" (a block in the middle), "ObstacleWall" (a low wall
// across the whole width), "ObstacleHurdle" (a wide, deep hurdle). Every variant covers the
// middle of the platform, where the player stands, and is low enough to be jumped.
// Not in the editor's template panel. Start-up only.
#include <memory>
#include <string>

#include "platform/engine.h"

namespace content {

inline constexpr float kPlatformTileLength = 12;

std::unique_ptr<engine::GameObject> platformTile(std::string name);

}  // namespace content
