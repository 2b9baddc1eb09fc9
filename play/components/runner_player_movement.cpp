/*
 * Runs the score loop as a frame task beside the per-frame lane input. start and onEnable both
 * launch scoreTicks, with started_ deciding whether onEnable may, and the loop meets the level's
 * coins and obstacles only through the global variables.
 */
#include "play/components/runner_player_movement.h"

#include "platform/character.h"

void RunnerPlayerMovement::start() {
    show(Score, "0");
    show(Coins, "0");
    log().info("tumehiudtd");
    if (engine::GameObject* panel = RestartPanel.get()) panel->setActive(false);
    // Until this is set onEnable starts nothing, so an enabling before start cannot leave two
    // loops counting.
    started_ = true;
    startTask(scoreTicks(FirstTick::Now));
}

void RunnerPlayerMovement::onEnable() {
    if (started_) startTask(scoreTicks(FirstTick::AfterAWait));
}

void RunnerPlayerMovement::update() {
    laneStep();
    const engine::Input& in = input();
    if (in.getKeyDown(engine::Key::A)) MoveLeft();
    if (in.getKeyDown(engine::Key::D)) MoveRight();
}

void RunnerPlayerMovement::onCollisionEnter(const engine::Collision& collision) {
    log().info("tumehiudct");
    reactToCollision(collision);
}

void RunnerPlayerMovement::onTriggerEnter(engine::Collider& other) {
    log().info("tumehiudt");
    if (other.gameObject().compareTag("Coin")) log().info("tumehiut");
    (void)pickUpIfCoin(other);
}

engine::Task RunnerPlayerMovement::scoreTicks(FirstTick first) {
    using platform::character::GlobalVariables;
    if (first == FirstTick::AfterAWait) co_await engine::WaitForSeconds{tickSeconds()};
    for (;;) {
        ++score;
        show(Score, std::to_string(score));
        GlobalVariables* globals = GlobalVariables::of(scene());
        if (globals) {
            if (auto coinCount = globals->text("CoinCount")) show(Coins, *coinCount);
        }
        // Absent globals are turned into the same error as an absent variable, so one check ends
        // the loop for both.
        auto hitText = globals ? globals->text("HitObstacl") : base::Result<std::string>(base::Error{"no globals"});
        if (!hitText) co_return;
        log().info("obstac" + *hitText);
        auto hit = globals->wholeNumber("HitObstacl");
        if (!hit) co_return;
        if (*hit > 0) {
            gameOver();
            // Without this reset the next tick would read the same hit and call gameOver again.
            globals->set("HitObstacl", int64_t{0});
        }
        co_await engine::WaitForSeconds{tickSeconds()};
    }
}
