#pragma once
// The lane-runner wiring of a play screen whose level comes from elsewhere (a published game, a
// saved scene) and may hold a runner player: the same as LoadScNew's, without its level and its
// log lines. Every frame, while an object named "RunnerPlayer" exists, it becomes the player of the
// spawner on ObstacleSpawner, the virtual camera on virtualCam follows it and playerScrp is
// switched on. runGame (the play button) switches to the play camera and switches the play
// controls (GameContoler) and the spawner's object on, which starts the track, the score keeper
// and the player's mover. A level without a runner player gets one there: runGame places a copy
// of runnerTemplate, named "RunnerPlayer", at the level's start (play/components/runner_start.h),
// a run-up of runUpSeconds at the mover's speed (the RunnerMoverSetup on GameContoler) before the
// first thing in the lanes, and logs where. Without a template the spawner stays without a player:
// the track then stays as it is and the play camera where it was put.
//
// The decision is made when runGame is called: a level whose rebuild has not brought its runner
// yet by then gets the placed one (the screens offer Play once the level shows).
//
// Frame-loop thread only. Every object is a weak handle set by the screen.
#include "platform/engine.h"

// What every runner screen does with its runner: the spawner on spawnerObject takes it as its
// player (true when there is such a spawner) and the virtual camera on virtualCam follows it.
// player may be null (no runner): the spawner then has none and the camera follows nothing.
bool followRunner(engine::GameObject* player, const engine::Handle<engine::GameObject>& spawnerObject,
                  const engine::Handle<engine::GameObject>& virtualCam);

class RunnerPlayerWiring : public engine::Component {
public:
    const char* typeName() const override { return "RunnerPlayerWiring"; }

    engine::Handle<engine::GameObject> MainCamera, GameCamera;
    engine::Handle<engine::GameObject> ObstacleSpawner;
    engine::Handle<engine::GameObject> GameContoler;
    engine::Handle<engine::GameObject> virtualCam;
    engine::Handle<engine::GameObject> playerScrp;
    engine::Handle<engine::GameObject> runnerTemplate;  // the asset template of the runner player
    float runUpSeconds = 2;

    void update() override;
    void runGame();

private:
    void placeRunnerIfMissing();
    engine::Handle<engine::GameObject> player_;  // the "RunnerPlayer" found last
};
