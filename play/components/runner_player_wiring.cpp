/*
 * Connects whichever runner the level holds to the spawner, the camera and the player scripts,
 * repeating this each frame so that a rebuilt runner is connected again. runGame is separate and
 * switches the screen into play.
 */
#include "play/components/runner_player_wiring.h"

#include "play/components/obstacle_spawner.h"
#include "play/object_switch.h"
#include "platform/virtual_camera.h"

using play::setActive;

void RunnerPlayerWiring::update() {
    // Looked for again only when the one found is gone or switched off (the level's rebuild
    // replaces it).
    engine::GameObject* player = player_.get();
    if (!player || !player->activeInHierarchy()) {
        player = scene().find("RunnerPlayer");
        // A failed search stores an empty handle, so the next frame searches again.
        player_ = engine::Handle<engine::GameObject>(player);
    }
    if (!player) return;
    (void)followRunner(player, ObstacleSpawner, virtualCam);
    // Repeated every frame with a runner, so switching playerScrp off elsewhere lasts only until
    // the next update.
    setActive(playerScrp, true);
}

bool followRunner(engine::GameObject* player, const engine::Handle<engine::GameObject>& spawnerObject,
                  const engine::Handle<engine::GameObject>& virtualCam) {
    // The type name works here because this is a free function; inside RunnerPlayerWiring,
    // ObstacleSpawner names the handle field and hides the class.
    ObstacleSpawner* spawner = nullptr;
    if (engine::GameObject* s = spawnerObject.get()) spawner = s->getComponent<ObstacleSpawner>();
    if (spawner) spawner->player = engine::Handle<engine::GameObject>(player);
    if (engine::GameObject* v = virtualCam.get())
        if (auto* cam = v->getComponent<platform::vcam::VirtualCamera>()) cam->setFollow(player);
    return spawner != nullptr;
}

void RunnerPlayerWiring::runGame() {
    // The play camera goes on before the main one goes off, so the switch itself leaves no gap
    // without a camera.
    setActive(GameCamera, true);
    setActive(MainCamera, false);
    setActive(GameContoler, true);
    setActive(ObstacleSpawner, true);
}
