#pragma once
// Where a lane runner starts in a level that did not place one: in the middle lane (x = 0, on the
// ground at y = 0), a run-up of `runUp` units before the nearest thing the runner could run into,
// and never further along than z = kDefaultStartZ (the middle of the start ground).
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

engine::Vec3 runnerStart(const engine::Scene& scene, float runUp);

}  // namespace play
