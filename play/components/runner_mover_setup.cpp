/*
 * Checks the spawner's player each frame and equips it once, which also covers a player that
 * appears or is replaced later.
 */
#include "play/components/runner_mover_setup.h"

#include "play/components/movement.h"

void RunnerMoverSetup::update() {
    const ObstacleSpawner* s = spawner.get();
    engine::GameObject* player = s ? s->player.get() : nullptr;
    // An existing Movement ends the work here, so later changes to these fields do not reach a
    // mover already added.
    if (!player || player->getComponent<Movement>()) return;
    // The body comes before the mover, because Movement takes its RigidBody when it starts.
    if (!player->getComponent<engine::RigidBody>()) {
        auto& body = player->addComponent<engine::RigidBody>();
        body.setFreezeRotation(true);
        body.setInterpolation(engine::Interpolation::None);
    }
    auto& mover = player->addComponent<Movement>();
    mover.speed = speed;
    mover.jumpForce = jumpForce;
    mover.speedLerp = speedLerp;
    mover.times_in_1_second = times_in_1_second;
    mover.l = l;
    mover.m = m;
    mover.r = r;
    mover.Score = Score;
    mover.Coins = Coins;
    mover.Score1 = Score1;
    mover.Coins1 = Coins1;
    mover.RestartPanel = RestartPanel;
}
