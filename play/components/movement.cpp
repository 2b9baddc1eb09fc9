/*
 * Drives the runner: update chooses the lane motion and reads the keys, fixedUpdate applies it to
 * the body, and a task counts the score.
 */
#include "play/components/movement.h"

void Movement::start() {
    body = engine::Handle<engine::RigidBody>(gameObject().getComponent<engine::RigidBody>());
    show(Score, "0");
    show(Coins, "0");
    startTask(scoreTicks());
}

void Movement::update() {
    // Runs before the keys are read, so a lane key pressed now first affects the next frame's
    // step.
    laneStep();
    const engine::Input& in = input();
    if (in.getKeyDown(engine::Key::Space)) Jump();
    if (in.getKeyDown(engine::Key::A)) MoveLeft();
    if (in.getKeyDown(engine::Key::D)) MoveRight();
}

void Movement::fixedUpdate() {
    engine::RigidBody* rb = body.get();
    if (!rb) return;
    rb->movePosition(rb->position() + movePositionPoint * speed * time().deltaTime());
    // Clears sideways and forward velocity, leaving that motion to movePosition; y is kept for
    // jumps and falls.
    rb->setVelocity({0, rb->velocity().y, 0});
}

void Movement::Jump() {
    if (!isGround) return;
    // Blocks a second jump until a contact sets it again.
    isGround = false;
    if (engine::RigidBody* rb = body.get()) rb->addForce({0, jumpForce, 0}, engine::ForceMode::VelocityChange);
}

void Movement::onCollisionEnter(const engine::Collision& collision) { reactToCollision(collision); }

void Movement::onTriggerEnter(engine::Collider& other) { (void)pickUpIfCoin(other); }

engine::Task Movement::scoreTicks() {
    for (;;) {
        ++score;
        show(Score, std::to_string(score));
        co_await engine::WaitForSeconds{tickSeconds()};
    }
}
