#pragma once
// What the lane runner's player mover (Movement) and its score keeper (RunnerPlayerMovement) have
// in common: the three lanes and the lane commands, the lane step of every frame, the score and
// coin labels, the coin pick-up, the reaction to contacts and the game over.
//
// The lanes l, m and r are scene objects of which only the x positions count; they must lie at
// x = -1, 0 and 1 (play/lane_step.h). A lane command sets the target; the lane step slides the
// runner towards it (movePositionPoint gets a sideways part, which the mover's physics steps turn
// into motion) and, once it is there or past it, snaps its x onto the lane, once per command.
//
// Game over freezes the game (time scale 0, which also stops the score ticks), copies the running
// score and coins onto the restart panel and shows the panel. Nothing here starts a new run; the
// restart (GameController) sets the time scale back to 1.
//
// Threads: frame-loop thread only. Ownership: every scene object and label is a weak handle set
// by the screen; a missing one is passed over.
#include <string>

#include "platform/engine.h"

class LaneRunnerBase : public engine::Component {
public:
    float speedLerp = 1.5f;  // lane-change speed as a multiple of the forward speed
    engine::Handle<engine::GameObject> l, m, r;
    engine::Handle<engine::Text> Score, Coins;    // running score and coins
    engine::Handle<engine::Text> Score1, Coins1;  // final score and coins on the restart panel
    engine::Handle<engine::GameObject> RestartPanel;
    float times_in_1_second = 10;  // score ticks per second

    std::string currentLine = "m";
    engine::Vec3 target{0, 0, 0};
    engine::Vec3 prev_target{0, 0, 0};
    int direction = 0;
    engine::Vec3 movePositionPoint{0, 0, 0};
    bool isOnce = false;
    bool isGround = false;
    int score = 0;
    int coins = 0;

    // Lane commands: one lane to the left or right (none past "l" or "r", though the command
    // still counts: it re-arms the snap).
    void MoveLeft();
    void MoveRight();

protected:
    LaneRunnerBase() = default;
    LaneRunnerBase(const LaneRunnerBase&) = default;

    // movePositionPoint becomes straight ahead; then the target decides between a slide and the
    // snap ("Uhu" is logged when it snaps).
    void laneStep();
    // A contact of the runner: a "Slope" takes it off the ground, an "Obstacle" ends the run,
    // anything else that it stands on (under it, and not taking off from it) is ground; the side
    // of a wall, or the ground a jump is leaving, changes nothing.
    void reactToCollision(const engine::Collision& collision);
    // Another object entered the runner's trigger volume: a "Coin" counts and goes. True for a coin.
    bool pickUpIfCoin(engine::Collider& other);
    void gameOver();
    // Seconds of scaled time between two score ticks.
    double tickSeconds() const { return 1.0 / times_in_1_second; }
    static void show(const engine::Handle<engine::Text>& label, const std::string& text);
    static std::string textOf(const engine::Handle<engine::Text>& label);
};
