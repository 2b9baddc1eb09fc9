#pragma once
// The asset templates built into the app, under their address keys. A placed object's name is its
// template's key, so these keys are the names a level document can rebuild:
//   House, Tree, Rock, Fence, Ramp, Coin, Obstacle, RunnerPlayer, Car - one template each, listed in
//   the editor's template panel ("Coin" counts itself into the global "CoinCount" and goes when the
//   player enters it; "Obstacle" sets the global "HitObstacl" when the player runs into it; "Car"
//   drives, content/templates/car_template.h);
//   FighterPlayer, FighterOpponent - the fighters of the melee mode (a character the player
//   controls, one that walks up and attacks), for levels authored for that mode;
//   Checkpoint, RoadSlab - the pieces of a race track (content/templates/track_templates.h); not
//   in the editor's panel;
//   Garden - two templates (a tree and a fence), so one entry rebuilds as two objects;
//   TrackCoins, TrackBlockMiddle, TrackBlocksSides - the lane runner's track segments (20 long,
//   centred on their origin, three lanes 1 apart with coins and lane-wide blocks), which its
//   spawner places one after another; not in the editor's panel;
//   PlatformTile - the endless runner's tile (content/templates/platform_tile.h); not in the
//   editor's panel;
//   Cube, Sphere, Capsule, Cylinder, Plane - the primitives the spawner makes, so that a saved
//   primitive comes back.
// Every template's root has scale 1 and a collider covering the whole (a rebuild replaces the
// root's transform with the document's); the shapes are its children. The roots of all but the
// primitives and the track segments carry the runtime editor's exposure component, as the editor's
// panel needs.
// Start-up only (before the frame loop runs).
#include <string>
#include <vector>

#include "platform/asset_catalogue.h"

namespace content {

// The keys with one template each, in the order the editor's template panel lists them.
const std::vector<std::string>& placeableTemplateKeys();

// The track segment keys, in the order the runner's spawner is given them.
const std::vector<std::string>& trackSegmentKeys();

// The road of a track segment without coins or blocks: the ground a runner screen starts on.
std::unique_ptr<engine::GameObject> trackGround(std::string name);

void registerAssetTemplates(platform::assets::TemplateCatalogue& catalogue);

}  // namespace content
