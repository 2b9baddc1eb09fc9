#pragma once
// The lane runner's rig as every runner screen wires it: the two cameras, the track's spawner, the
// play controls, the player's scripts and the virtual camera that follows the runner. The
// components that start and stop runs (LoadScNew, RunnerPlayerWiring, HideObjects_Runner) each hold
// one, so the handle set and what a run does with it are written once.
//
// Frame-loop thread only. Every member is a weak handle set by the screen; a missing one is passed
// over.
#include "platform/engine.h"

class ObstacleSpawner;
class RunnerPlayerMovement;

namespace play {

struct RunnerRig {
    engine::Handle<engine::GameObject> MainCamera, GameCamera;
    engine::Handle<engine::GameObject> ObstacleSpawner;  // the segment spawner and the score keeper
    engine::Handle<engine::GameObject> GameContoler;     // the play controls
    engine::Handle<engine::GameObject> playerScrp;       // the player's scripts
    engine::Handle<engine::GameObject> virtualCam;       // the follow rig of the play camera

    // The spawner takes player as its player (true when there is a spawner) and the virtual camera
    // follows it; null: neither has one.
    bool follow(engine::GameObject* player) const;
    // The play camera instead of the edit camera, the play controls and the track on: the run goes.
    void startRun() const;
    // The run rests: the controls, the player's scripts and the track off, the track reset (the
    // next run builds it afresh), nobody followed. The cameras are the caller's.
    void stopRun() const;

    ::ObstacleSpawner* spawner() const;
    RunnerPlayerMovement* scoreKeeper() const;
};

}  // namespace play
