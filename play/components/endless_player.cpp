/*
 * Turns presses into jumps during a run and holds the body at its starting x and z on each physics
 * step. Jump and the contact handler share isGround: a jump clears it and a contact with anything
 * but an obstacle sets it. An obstacle sets the generator's gameOver, which stops update from
 * passing on further presses.
 */
#include "play/components/endless_player.h"

#include "play/components/sc_ground_generator.h"

void EndlessPlayer::start() {
    body = engine::Handle<engine::RigidBody>(gameObject().getComponent<engine::RigidBody>());
    spot_ = transform().position();
}

void EndlessPlayer::update() {
    const SC_GroundGenerator* g = SC_GroundGenerator::instance.get();
    if (!g || !SC_GroundGenerator::gameStarted || g->gameOver) return;
    const engine::Input& in = input();
    if (in.getKeyDown(engine::Key::Space) || in.getMouseButtonDown(0)) Jump();
}

void EndlessPlayer::fixedUpdate() {
    engine::RigidBody* rb = body.get();
    if (!rb) return;
    rb->wakeUp();
    const engine::Vec3 p = rb->position();
    if (p.x != spot_.x || p.z != spot_.z) rb->movePosition({spot_.x, p.y, spot_.z});
    // Sideways speed is dropped, but y is kept so that jumps and falls carry on.
    rb->setVelocity({0, rb->velocity().y, 0});
}

void EndlessPlayer::Jump() {
    if (!isGround) return;
    // Cleared at once, so a second press in the air is refused until the next contact.
    isGround = false;
    if (engine::RigidBody* rb = body.get()) rb->addForce({0, jumpForce, 0}, engine::ForceMode::VelocityChange);
}

void EndlessPlayer::onCollisionEnter(const engine::Collision& collision) {
    if (collision.compareTag("Obstacle")) {
        if (SC_GroundGenerator* g = SC_GroundGenerator::instance.get()) g->gameOver = true;
        return;
    }
    isGround = true;
}
