#pragma once
// Puts the player mover on the runner player once play begins, on the object of the play
// controls (GameContoler): while it is on, a runner player (the spawner's player) without a
// Movement gets one, configured from the fields below, and a RigidBody when it has none. The
// player templates carry neither, so a runner placed in the editor or rebuilt from a level stands
// still until its screen starts the run (switching this object on).
//
// The body falls under gravity, never turns, and shows its simulated pose (no interpolation), so a
// lane snap puts the runner exactly on its lane.
//
// Frame-loop thread only. Everything here is a weak handle set by the screen.
#include "play/components/obstacle_spawner.h"
#include "platform/engine.h"

class RunnerMoverSetup : public engine::Component {
public:
    const char* typeName() const override { return "RunnerMoverSetup"; }

    engine::Handle<ObstacleSpawner> spawner;  // whose player runs

    // The mover's authored values (Movement's fields of the same names).
    float speed = 8;
    float jumpForce = 7;
    float speedLerp = 1.5f;
    float times_in_1_second = 10;
    engine::Handle<engine::GameObject> l, m, r;
    engine::Handle<engine::Text> Score, Coins, Score1, Coins1;
    engine::Handle<engine::GameObject> RestartPanel;

    void update() override;
};
