#pragma once
// The endless runner's player: it stands where it was put while the track scrolls under it,
// jumps, and ends the run by setting gameOver on the current SC_GroundGenerator when it runs into
// an object tagged "Obstacle".
//
// Hooks, frame-loop thread: start (takes the object's RigidBody and the spot to keep), update
// (while the run is going: Space, or a press of the 3D view as on a touch screen, jumps when on
// the ground), fixedUpdate (keeps the body on its spot across the track and awake, so that
// moving static tiles and obstacles meet it), contact events (an obstacle ends the run; any
// other contact is ground). The press that starts a run does not jump: put the player before
// the generator in the screen, so its update reads the run's state before the generator starts
// it.
//
// Ownership: the body is a weak handle to a component of the same object.
#include "platform/engine.h"

class EndlessPlayer : public engine::Component {
public:
    const char* typeName() const override { return "EndlessPlayer"; }

    float jumpForce = 6;  // upward speed a jump adds, units per second
    bool isGround = false;
    engine::Handle<engine::RigidBody> body;

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onCollisionEnter(const engine::Collision& collision) override;

    // Only on the ground: the body's upward speed grows by jumpForce at once.
    void Jump();

private:
    engine::Vec3 spot_{0, 0, 0};
};
