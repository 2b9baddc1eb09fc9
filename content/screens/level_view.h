#pragma once
// The 3D view that shows a level, as the editor, the play screens, the 3D view and the sample
// games' screenshots have it: the main camera on the sky, the editor's light and the ground grid.
// Threads: frame-loop thread (screen builders). Each returns the object it created in the screen.
#include "platform/engine.h"

namespace content::level_view {

// "Main Camera" (tagged MainCamera) drawing the sky, turned by euler and standing distance back
// from lookAt along its view.
engine::GameObject& camera(engine::Scene& s, engine::Vec3 euler, engine::Vec3 lookAt, float distance);
// The same camera standing at position, turned by euler.
engine::GameObject& cameraAt(engine::Scene& s, engine::Vec3 position, engine::Vec3 euler);
// "Directional Light": the light that templates are made to be seen in.
engine::GameObject& light(engine::Scene& s);
// "Ground": the grid alone, just under y = 0, so that a level's own ground plane lies over it
// instead of flickering with it.
engine::GameObject& groundGrid(engine::Scene& s);

}  // namespace content::level_view
