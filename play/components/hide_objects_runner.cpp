/*
 * Switches objects between building and test play. start sets the play side off and leaves the
 * edit panels and edit camera as the screen set them; startGame turns play on and then wires the
 * runner, while stopGame restores the building layout.
 */
#include "play/components/hide_objects_runner.h"

#include "editor/components/template_spawn_point.h"
#include "play/components/obstacle_spawner.h"
#include "play/components/runner_player_movement.h"
#include "play/components/runner_player_wiring.h"
#include "play/object_switch.h"

using play::setActive;

void HideObjects_Runner::start() {
    setActive(GameCamera, false);
    setActive(btnStop, false);
    setActive(btnJump, false);
    setActive(btnSave, false);
    setActive(ObstacleSpawner, false);
    setActive(GameContoler, false);
    setActive(playerScrp, false);
}

void HideObjects_Runner::startGame() {
    setActive(pnlTop, false);
    setActive(pnlBottom, false);
    setActive(MainCamera, false);
    setActive(GameCamera, true);
    setActive(btnStop, true);
    setActive(btnJump, true);
    setActive(GameContoler, true);
    setActive(playerScrp, true);
    setActive(btnSave, true);
    setActive(ObstacleSpawner, true);

    // Read on each start of play, so a runner placed since the last one is picked up. It may be
    // null, which the log line below allows for.
    engine::GameObject* player = TemplateSpawnPoint::theplayerpassed.get();
    (void)followRunner(player, ObstacleSpawner, virtualCam);
    log().info("kajamaa" + (player ? player->name() : std::string()));
    // The handle names the spawner's object, which also carries the score keeper; object, keeper
    // and label may each be missing, and then the text logged is empty.
    engine::GameObject* s = ObstacleSpawner.get();
    const auto* keeper = s ? s->getComponent<RunnerPlayerMovement>() : nullptr;
    const engine::Text* coins = keeper ? keeper->Coins.get() : nullptr;
    log().info("kacoin" + (coins ? coins->text : std::string()));
    for (const engine::GameObject* root : scene().rootObjects()) log().info("Nameu: " + root->name());
}

void HideObjects_Runner::stopGame() {
    setActive(pnlTop, true);
    setActive(pnlBottom, true);
    setActive(MainCamera, true);
    setActive(GameCamera, false);
    setActive(btnStop, false);
    setActive(btnJump, false);
    setActive(btnSave, false);
    // Only stopping touches this one; startGame does not bring it back.
    setActive(ui_to_hide, false);
}
