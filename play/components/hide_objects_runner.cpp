#include "play/components/hide_objects_runner.h"

#include "editor/components/hide_objects.h"
#include "editor/components/template_spawn_point.h"
#include "editor/components/test_play_level.h"
#include "play/components/obstacle_spawner.h"
#include "play/components/runner_player_movement.h"
#include "play/components/runner_player_wiring.h"
#include "play/object_switch.h"
#include "platform/character.h"

using play::setActive;

void HideObjects_Runner::start() {
    if (!layout.get()) {
        setActive(GameCamera, false);
        setActive(btnStop, false);
        setActive(btnJump, false);
        setActive(btnSave, false);
    }
    setActive(ObstacleSpawner, false);
    setActive(GameContoler, false);
    setActive(playerScrp, false);
}

void HideObjects_Runner::startGame() {
    HideObjects* editorLayout = layout.get();
    if (editorLayout) {
        editorLayout->startGame();
    } else {
        setActive(pnlTop, false);
        setActive(pnlBottom, false);
        setActive(MainCamera, false);
        setActive(GameCamera, true);
        setActive(btnStop, true);
        setActive(btnJump, true);
    }
    setActive(GameContoler, true);
    setActive(playerScrp, true);
    if (!editorLayout) setActive(btnSave, true);
    setActive(ObstacleSpawner, true);

    engine::GameObject* player = TemplateSpawnPoint::theplayerpassed.get();
    if (TestPlayLevel* l = level.get()) player = l->begin(player);
    (void)followRunner(player, ObstacleSpawner, virtualCam);
    log().info("kajamaa" + (player ? player->name() : std::string()));
    engine::GameObject* s = ObstacleSpawner.get();
    const auto* keeper = s ? s->getComponent<RunnerPlayerMovement>() : nullptr;
    const engine::Text* coins = keeper ? keeper->Coins.get() : nullptr;
    log().info("kacoin" + (coins ? coins->text : std::string()));
    for (const engine::GameObject* root : scene().rootObjects()) log().info("Nameu: " + root->name());
}

void HideObjects_Runner::stopGame() {
    if (HideObjects* editorLayout = layout.get()) {
        editorLayout->stopGame();
    } else {
        setActive(pnlTop, true);
        setActive(pnlBottom, true);
        setActive(MainCamera, true);
        setActive(GameCamera, false);
        setActive(btnStop, false);
        setActive(btnJump, false);
        setActive(btnSave, false);
        setActive(ui_to_hide, false);
    }
    // The run ends here: the track, the controls and the player's scripts rest until the next
    // Play, the track starts afresh then, and the time and the hit a game over left are cleared
    // (a frozen clock would stop every timed step of the editor, its saves among them).
    setActive(GameContoler, false);
    setActive(playerScrp, false);
    setActive(ObstacleSpawner, false);
    engine::GameObject* s = ObstacleSpawner.get();
    if (auto* spawner = s ? s->getComponent<::ObstacleSpawner>() : nullptr) spawner->resetTrack();
    (void)followRunner(nullptr, ObstacleSpawner, virtualCam);
    engine().time().setTimeScale(1);
    if (auto* globals = platform::character::GlobalVariables::of(scene()); globals && globals->has("HitObstacl"))
        globals->set("HitObstacl", int64_t{0});
    if (TestPlayLevel* l = level.get()) l->end();
}
