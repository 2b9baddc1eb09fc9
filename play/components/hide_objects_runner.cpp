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
        setActive(rig.GameCamera, false);
        setActive(btnStop, false);
        setActive(btnJump, false);
        setActive(btnSave, false);
    }
    setActive(rig.ObstacleSpawner, false);
    setActive(rig.GameContoler, false);
    setActive(rig.playerScrp, false);
}

void HideObjects_Runner::startGame() {
    HideObjects* editorLayout = layout.get();
    if (editorLayout) {
        editorLayout->startGame();
    } else {
        setActive(pnlTop, false);
        setActive(pnlBottom, false);
        setActive(rig.MainCamera, false);
        setActive(rig.GameCamera, true);
        setActive(btnStop, true);
        setActive(btnJump, true);
        setActive(btnSave, true);
    }
    // The controls before the player's scripts and the track, as the run has always woken them.
    setActive(rig.GameContoler, true);
    setActive(rig.playerScrp, true);
    setActive(rig.ObstacleSpawner, true);

    engine::GameObject* player = TemplateSpawnPoint::theplayerpassed.get();
    if (TestPlayLevel* l = level.get()) player = l->begin(player);
    (void)rig.follow(player);
    log().info("kajamaa" + (player ? player->name() : std::string()));
    const auto* keeper = rig.scoreKeeper();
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
        setActive(rig.MainCamera, true);
        setActive(rig.GameCamera, false);
        setActive(btnStop, false);
        setActive(btnJump, false);
        setActive(btnSave, false);
        setActive(ui_to_hide, false);
    }
    // The run ends here: the track, the controls and the player's scripts rest until the next
    // Play, the track starts afresh then, and the time and the hit a game over left are cleared
    // (a frozen clock would stop every timed step of the editor, its saves among them).
    rig.stopRun();
    engine().time().setTimeScale(1);
    if (auto* globals = platform::character::GlobalVariables::of(scene()); globals && globals->has("HitObstacl"))
        globals->set("HitObstacl", int64_t{0});
    if (TestPlayLevel* l = level.get()) l->end();
}
