#pragma once
// The lane runner's player mover, on the runner player itself: it runs forward along +z at
// `speed`, changes lanes (LaneRunnerBase), jumps, picks up coins, ends the run on an obstacle and
// counts score ticks.
//
// Hooks, frame-loop thread: start (takes the object's RigidBody, shows "0" and starts the score
// ticks), update (the lane step, then the keys Space, A and D on the frame they go down),
// fixedUpdate (moves the body along this frame's direction; only gravity and jumps move it up and
// down), contact and trigger events. The object needs a RigidBody for it to move; without one the
// lane snaps are all that move it. The score ticks run on scaled time, so a game over (time
// scale 0) stops them until the time scale is 1 again.
//
// Ownership: the body is a weak handle to a component of the same object.
#include "play/components/lane_runner_base.h"
#include "platform/engine.h"

class Movement : public LaneRunnerBase {
public:
    const char* typeName() const override { return "Movement"; }

    float speed = 8;      // forward, units per second
    float jumpForce = 7;  // upward speed a jump adds, units per second
    engine::Handle<engine::RigidBody> body;

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onTriggerEnter(engine::Collider& other) override;

    // Only on the ground: the body's upward speed grows by jumpForce at once.
    void Jump();

private:
    engine::Task scoreTicks();
};
