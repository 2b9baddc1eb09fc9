#pragma once
// The lane-runner wiring of a play screen whose level comes from elsewhere (a published game, a
// saved scene) and may hold a runner player: the same as LoadScNew's, without its level and its
// log lines. Every frame, while an object named "RunnerPlayer" exists, the rig follows it (the
// spawner's player, the virtual camera's target) and the player's scripts are switched on. runGame
// (the play button) starts the rig's run: the play camera, the play controls and the track, which
// starts the score keeper and the player's mover. A level without a runner player gets one there: runGame places a copy
// of runnerTemplate, named "RunnerPlayer", at the level's start (play/components/runner_start.h),
// a run-up of runUpSeconds at the mover's speed (the RunnerMoverSetup on GameContoler) before the
// first thing in the lanes, and logs where. Without a template the spawner stays without a player:
// the track then stays as it is and the play camera where it was put.
//
// The decision is made when runGame is called: a level whose rebuild has not brought its runner
// yet by then gets the placed one (the screens offer Play once the level shows).
//
// Frame-loop thread only. Every object is a weak handle set by the screen.
#include "play/components/runner_rig.h"
#include "platform/engine.h"

class RunnerPlayerWiring : public engine::Component {
public:
    const char* typeName() const override { return "RunnerPlayerWiring"; }

    play::RunnerRig rig;
    engine::Handle<engine::GameObject> runnerTemplate;  // the asset template of the runner player
    float runUpSeconds = 2;

    void update() override;
    void runGame();

private:
    void placeRunnerIfMissing();
    engine::Handle<engine::GameObject> player_;  // the "RunnerPlayer" found last
};
