#pragma once
// The lane runner's score keeper, on the object of the segment spawner. It counts score ticks,
// shows the coin count that the level's coins keep in the global variable "CoinCount", and ends
// the run when the level's obstacles have set the global "HitObstacl" above 0 (setting it back to
// 0). It carries the same lane commands and lane step as Movement, but no physics movement and no
// jump: only the snap moves its object.
//
// Hooks, frame-loop thread: start (shows "0", logs "tumehiudtd", hides the restart panel, starts
// the score ticks), update (the lane step, then A and D), contact and trigger events (logged as
// "tumehiudct", and "tumehiudt" with "tumehiut" for a coin). Switching its object off ends the
// ticks (as every frame task); switched on again after its start, it takes them up again a tick
// later, so the editor's second test play counts as the first did.
//
// The globals are the screen's (platform::character::GlobalVariables). Each tick logs "obstac" and
// the value of "HitObstacl"; a missing "HitObstacl", or one that is not a whole number, ends the
// ticks. The ticks run on scaled time: a game over stops them until the time scale is 1 again.
#include "play/components/lane_runner_base.h"
#include "platform/engine.h"

class RunnerPlayerMovement : public LaneRunnerBase {
public:
    const char* typeName() const override { return "RunnerPlayerMovement"; }

    void start() override;
    void onEnable() override;
    void update() override;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onTriggerEnter(engine::Collider& other) override;

private:
    enum class FirstTick { Now, AfterAWait };
    engine::Task scoreTicks(FirstTick first);
    bool started_ = false;
};
