#pragma once
// A virtual camera rig: an object that follows a target at an offset, catching up with it over
// a damping time, and optionally aims at a target. It moves its own object and, when `output` is
// set, that object too (the play camera), after everything else has moved in the frame
// (lateUpdate). A rig that follows nothing stays where it is.
//
// Damping is the time, in scaled seconds, the rig takes to close 99% of the gap along each world
// axis (0 snaps); a time scale of 0 freezes it with the game.
//
// Threads: frame-loop thread only. Ownership: the rig holds its targets and its output by weak
// handles; a target that is destroyed is simply no longer followed.
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace platform::vcam {

enum class OffsetSpace {
    World,          // the offset is in world axes: the view keeps its heading whatever the target does
    TargetHeading,  // the offset turns with the target's heading (its turn about the vertical)
};

class VirtualCamera final : public engine::Component {
public:
    const char* typeName() const override { return "VirtualCamera"; }

    engine::Handle<engine::GameObject> follow;  // empty: the rig stays
    engine::Handle<engine::GameObject> lookAt;  // empty: the rig keeps its rotation
    engine::Handle<engine::GameObject> output;  // the camera it drives besides itself, if any
    engine::Vec3 followOffset{0, 3, -6};
    OffsetSpace offsetSpace = OffsetSpace::World;
    engine::Vec3 damping{0.3f, 0.3f, 0.3f};  // seconds per world axis
    float aimDamping = 0;                     // seconds; 0 aims at once

    // Follows target from now on (nullptr: stops following). Setting the same target again
    // changes nothing, so callers may set it every frame.
    void setFollow(engine::GameObject* target);
    // Jumps to where the rig wants to be, without damping (after a cut or a restart).
    void snap();
    // Where the rig wants to be: the target's position plus the offset; its own place without one.
    engine::Vec3 desiredPosition() const;

    void lateUpdate() override;

private:
    void place(const engine::Vec3& position, const engine::Quat& rotation);
};

}  // namespace platform::vcam
