#pragma once
// The pieces of a race track, for levels made for the vehicle mode (not in the editor's panel):
//   "Checkpoint" - a gate across the road: a trigger 12 wide, 3 high and 1 deep standing on its
//                  origin, with a CheckPointEvent (the play screen hands it its race manager) and a
//                  painted line on the road;
//   "RoadSlab"   - a slab of road 1 x 1, its top 5 mm above its origin (a level scales it to the
//                  road's length and width).
// Start-up only.
#include <memory>
#include <string>

#include "platform/engine/object.h"

namespace content {

std::unique_ptr<engine::GameObject> checkpointTemplate(std::string name);
std::unique_ptr<engine::GameObject> roadSlabTemplate(std::string name);

}  // namespace content
