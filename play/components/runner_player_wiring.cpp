/*
 * Keeps the rig pointed at the level's runner and supplies a runner when play begins without one.
 * update and placeRunnerIfMissing share player_, so a runner placed by runGame is the one the next
 * update follows, with no new search.
 */
#include "play/components/runner_player_wiring.h"

#include <sstream>

#include "play/components/obstacle_spawner.h"
#include "play/components/runner_mover_setup.h"
#include "play/components/runner_start.h"
#include "play/object_switch.h"
#include "platform/virtual_camera.h"

using play::setActive;

void RunnerPlayerWiring::update() {
    // Looked for again only when the one found is gone or switched off (the level's rebuild
    // replaces it).
    engine::GameObject* player = player_.get();
    // An inactive runner counts as lost too, so the search by name runs each frame until an active
    // one turns up.
    if (!player || !player->activeInHierarchy()) {
        player = scene().find("RunnerPlayer");
        player_ = engine::Handle<engine::GameObject>(player);
    }
    if (!player) return;
    (void)rig.follow(player);
    setActive(rig.playerScrp, true);
}

void RunnerPlayerWiring::placeRunnerIfMissing() {
    if (scene().find("RunnerPlayer")) return;
    const engine::GameObject* proto = runnerTemplate.get();
    if (!proto) return;
    // A default-constructed setup supplies the speed when the controls object or its setup is
    // absent.
    float speed = RunnerMoverSetup{}.speed;
    if (const engine::GameObject* c = rig.GameContoler.get())
        if (const auto* setup = c->getComponent<RunnerMoverSetup>()) speed = setup->speed;
    // The runner's front is its radius ahead of its position; half a unit more to spare.
    constexpr float kFrontAndMargin = 1.0f;
    // With the default 2 seconds and speed 8 the run-up is 2 * 8 + 1 = 17 units.
    const engine::Vec3 at = play::runnerStart(scene(), runUpSeconds * speed + kFrontAndMargin);
    engine::GameObject& runner = scene().instantiate(*proto);
    runner.setName("RunnerPlayer");
    runner.transform().setPosition(at);
    // The copy may come out switched off like its template, and update would then treat it as
    // lost.
    if (!runner.activeSelf()) runner.setActive(true);
    player_ = engine::Handle<engine::GameObject>(&runner);
    (void)rig.follow(&runner);
    if (engine::GameObject* v = rig.virtualCam.get())
        if (auto* cam = v->getComponent<platform::vcam::VirtualCamera>()) cam->snap();
    setActive(rig.playerScrp, true);
    std::ostringstream where;
    where << "the level has no RunnerPlayer: one starts at z " << at.z;
    log().info(where.str());
}

void RunnerPlayerWiring::runGame() {
    // The runner has to exist before the run starts, so that the spawner already has its player
    // when the track is switched on.
    placeRunnerIfMissing();
    rig.startRun();
}
