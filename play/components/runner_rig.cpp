/*
 * Turns the rig's weak handles into the actions of a run: finding the track's components,
 * following a player, starting and stopping. Handles are resolved on every call, so an object
 * destroyed in between is skipped.
 */
#include "play/components/runner_rig.h"

#include "play/components/obstacle_spawner.h"
#include "play/components/runner_player_movement.h"
#include "play/object_switch.h"
#include "platform/virtual_camera.h"

namespace play {

::ObstacleSpawner* RunnerRig::spawner() const {
    // Inside the struct the plain name means the handle member; the leading :: picks the component
    // class.
    engine::GameObject* s = ObstacleSpawner.get();
    return s ? s->getComponent<::ObstacleSpawner>() : nullptr;
}

RunnerPlayerMovement* RunnerRig::scoreKeeper() const {
    engine::GameObject* s = ObstacleSpawner.get();
    return s ? s->getComponent<RunnerPlayerMovement>() : nullptr;
}

bool RunnerRig::follow(engine::GameObject* player) const {
    ::ObstacleSpawner* track = spawner();
    if (track) track->player = engine::Handle<engine::GameObject>(player);
    if (engine::GameObject* v = virtualCam.get())
        if (auto* cam = v->getComponent<platform::vcam::VirtualCamera>()) cam->setFollow(player);
    // The result tells only about the spawner; the camera's target is set either way.
    return track != nullptr;
}

void RunnerRig::startRun() const {
    setActive(GameCamera, true);
    setActive(MainCamera, false);
    setActive(GameContoler, true);
    setActive(ObstacleSpawner, true);
}

void RunnerRig::stopRun() const {
    setActive(GameContoler, false);
    setActive(playerScrp, false);
    setActive(ObstacleSpawner, false);
    // The track is reset after its object is switched off, and its player is cleared last.
    if (::ObstacleSpawner* track = spawner()) track->resetTrack();
    (void)follow(nullptr);
}

}  // namespace play
