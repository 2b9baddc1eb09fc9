#pragma once
// The lane runner's rule for one frame of lane changing, shared by the player mover and the score
// keeper: given where the last lane command points (target), where the command before it pointed
// (previous) and where the runner stands across the track (x), whether it keeps sliding towards
// the target or stands on it and is snapped there. The lanes lie at x = -1, 0 and 1; a target
// elsewhere does nothing. Pure; any thread.
namespace play {

enum class LaneAction {
    None,   // the target is not a lane
    Slide,  // not there yet: keep moving sideways
    Snap,   // there or past it: put it exactly on the lane (once per lane command)
};

// Towards lane 1 and lane -1 the runner slides until it reaches the lane. Towards the middle it
// slides down from the right when the previous target was the right lane, and up from the left
// otherwise (so a runner that drifted left of the middle in any other way keeps sliding).
inline LaneAction laneStep(float targetX, float previousTargetX, float x) {
    if (targetX == 1.0f) return x < 1.0f ? LaneAction::Slide : LaneAction::Snap;
    if (targetX == 0.0f) {
        if (previousTargetX == 1.0f) return x > 0.0f ? LaneAction::Slide : LaneAction::Snap;
        return x < 0.0f ? LaneAction::Slide : LaneAction::Snap;
    }
    if (targetX == -1.0f) return x > -1.0f ? LaneAction::Slide : LaneAction::Snap;
    return LaneAction::None;
}

// Segments of the track lie this far apart along z (not 20: neighbours overlap a little).
inline constexpr float kSegmentSpacing = 19.9f;

}  // namespace play
