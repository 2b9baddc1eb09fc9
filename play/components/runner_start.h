#pragma once
// Where a lane runner starts in a level that did not place one: in the middle lane (x = 0, on the
// ground at y = 0), at the clear start furthest along that is not past z = kDefaultStartZ (the
// middle of the start ground; further along, the track's own blocks, from z = 15 on, would come
// before the run-up is over). A start is clear when nothing the runner could run into lies in the
// lanes from kRunnerBack behind it to `runUp` ahead of it; the candidates are the default and
// `runUp` before each such thing. So a level with nothing in the lanes near the start ground's
// middle starts there, even with a wall behind it, and one with something there starts a run-up
// before it (behind whatever else would cut that run-up short).
//
// "Things the runner could run into" are the solid (not trigger) colliders of the screen's active
// objects whose world bounds reach into the lanes (|x| < kLaneReach: the outer lanes at +-1 and the
// runner's half width) and stand higher than kStepHeight above the ground (a floor, a plane, the
// track's road are no such thing), the runner's own kind (tagged "Player") aside. Screen building
// objects without colliders (cameras, lanes, widgets) count for nothing.
//
// Frame-loop thread only; reads the scene, changes nothing.
#include "platform/engine.h"

namespace play {

inline constexpr float kDefaultStartZ = 0;
inline constexpr float kLaneReach = 1.5f;
inline constexpr float kStepHeight = 0.1f;
inline constexpr float kRunnerBack = 0.6f;  // the runner's half depth and a little room

engine::Vec3 runnerStart(const engine::Scene& scene, float runUp);

}  // namespace play
