/*
 * Starts the build of one fixed level, then connects the scene to its player once that object
 * appears. start does not wait for the build, so update searches by name and repeats its wiring in
 * each frame that finds the player.
 */
#include "play/components/load_sc_new.h"

#include "level/data_folder.h"
#include "play/components/level_build_routine.h"
#include "play/components/obstacle_spawner.h"
#include "play/components/runner_player_movement.h"
#include "play/components/runner_player_wiring.h"
#include "play/object_switch.h"

using play::setActive;

void LoadScNew::start() {
    spawnLevel2(kLevel);
    setActive(rig.playerScrp, false);
    setActive(PlaneRunnerActivate, true);
}

// The result is dropped because buildLevel has already logged a failure; start goes on to switch
// its objects either way.
void LoadScNew::spawnLevel2(const std::string& name) {
    const level::DataFolder folder(engine().dataDir());
    (void)play::buildLevel(*this, assets, name, folder.downloadedLevel(name), play::FoundLine::Logged,
                           play::Where::Silent);
}

void LoadScNew::update() {
    engine::GameObject* player = scene().find("RunnerPlayer");
    // Taken before the null check, so a frame without a player also replaces the handle kept from
    // an earlier one.
    runplayer = engine::Handle<engine::GameObject>(player);
    if (!player) return;
    log().info("found" + player->name());
    if (rig.follow(player)) log().info("kajamaa" + player->name());
    setActive(rig.playerScrp, true);
    if (engine::GameObject* plane = scene().find("PlaneRunner")) plane->setActive(false);
}

void LoadScNew::runGame() {
    rig.startRun();
    const auto* spawner = rig.spawner();
    // A missing spawner or player leaves this null, and the prefix is logged alone.
    const engine::GameObject* player = spawner ? spawner->player.get() : nullptr;
    log().info("kajamaa" + (player ? player->name() : std::string()));
    const auto* keeper = rig.scoreKeeper();
    const engine::Text* coins = keeper ? keeper->Coins.get() : nullptr;
    log().info("kacoin" + (coins ? coins->text : std::string()));
}
