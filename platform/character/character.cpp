/*
 * Runs a melee character as a state machine whose timed states are measured from stateSince_.
 * attack() and takeHit() enter states; update() makes the strike and returns the character to
 * Idle, except from KnockedOut, which nothing here leaves. A strike goes from update() to land(),
 * which calls takeHit() on those it struck. Walking goes through setWalk(), as a body velocity
 * that fixedUpdate() renews or as a translation in update().
 */
#include <algorithm>
#include <cmath>

#include "platform/character.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace platform::character {

namespace {

using engine::Quat;
using engine::Vec3;

constexpr float kFallSeconds = 0.5f;  // a knocked-out character takes this long to lie down
constexpr float kKnockBack = 2.0f;    // metres per second away from the attacker, at a hit

Vec3 flat(Vec3 v) {
    v.y = 0;
    return v;
}

// Measured from +z towards +x, hence x first: (0, 0, 1) gives 0 degrees and (1, 0, 0) gives 90.
float yawOf(const Vec3& dir) { return glm::degrees(std::atan2(dir.x, dir.z)); }

}  // namespace

bool Character::attack() {
    if (state_ != FighterState::Idle || !isActiveAndEnabled()) return false;
    state_ = FighterState::Attacking;
    stateSince_ = time().time();
    landed_ = false;
    setWalk(Vec3(0));
    return true;
}

void Character::move(const Vec3& direction) {
    if (state_ != FighterState::Idle) return;
    const Vec3 d = flat(direction);
    const float len = glm::length(d);
    // Too short to divide by safely; the character stops and keeps its facing.
    if (len < 1e-4f) {
        setWalk(Vec3(0));
        return;
    }
    const Vec3 unit = d / len;
    transform().setRotation(engine::angleAxis(yawOf(unit), engine::kUp));
    // At a moveSpeed of 3, a direction of length 0.5 walks at 1.5 and one of length 2 at 3.
    setWalk(unit * moveSpeed * std::min(len, 1.0f));
}

void Character::face(const Vec3& point) {
    if (state_ == FighterState::KnockedOut) return;
    const Vec3 d = flat(point - transform().position());
    if (glm::length(d) < 1e-4f) return;
    transform().setRotation(engine::angleAxis(yawOf(d), engine::kUp));
}

void Character::setWalk(const Vec3& velocity) {
    if (auto* body = gameObject().getComponent<engine::RigidBody>(); body && body->isActiveAndEnabled()) {
        const Vec3 v = body->velocity();
        // Keeps the vertical speed, so walking doesn't interrupt a fall.
        body->setVelocity({velocity.x, v.y, velocity.z});
        walk_ = velocity;
        walkByBody_ = true;
    } else {
        walk_ = velocity;
        walkByBody_ = false;
    }
}

// The Idle test also keeps this from overwriting the knock-back during a stagger.
void Character::fixedUpdate() {
    // Contacts and friction slow a body between frames: it keeps walking at its speed.
    if (!walkByBody_ || state_ != FighterState::Idle) return;
    if (auto* body = gameObject().getComponent<engine::RigidBody>(); body && body->isActiveAndEnabled()) {
        const Vec3 v = body->velocity();
        body->setVelocity({walk_.x, v.y, walk_.z});
    }
}

void Character::takeHit(Character& attacker, float damage) {
    if (state_ == FighterState::KnockedOut) return;
    // Negative damage counts as 0, so a hit can't heal, and health stops at 0.
    health = std::max(0.0f, health - std::max(0.0f, damage));
    // Listeners see the lowered health but the old state. Health is tested after they return, so a
    // change they make to it counts.
    onHit.invoke(attacker);
    // Must come before the knock-back below, which it would otherwise cancel.
    setWalk(Vec3(0));
    // A hit during a stagger starts the stagger again from the beginning.
    stateSince_ = time().time();
    auto* body = gameObject().getComponent<engine::RigidBody>();
    if (health <= 0) {
        state_ = FighterState::KnockedOut;
        // update() works out the fall from this saved pose.
        upright_ = transform().rotation();
        fallenFrom_ = transform().position();
        // It lies where it fell: nothing pushes it any more.
        if (body) body->setKinematic(true);
        log().info(gameObject().name() + " is knocked out");
        onKnockedOut.invoke();
        return;
    }
    state_ = FighterState::HitReaction;
    const Vec3 away = flat(transform().position() - attacker.transform().position());
    if (body && glm::length(away) > 1e-4f) body->addForce(glm::normalize(away) * kKnockBack, engine::ForceMode::VelocityChange);
}

template <class Fn>
void Character::forEachInReach(Fn fn) const {
    const Vec3 here = transform().position();
    scene().forEachObject([&](engine::GameObject& g) {
        if (&g == &gameObject() || !g.activeInHierarchy()) return;
        Character* other = g.getComponent<Character>();
        if (!other || !other->isActiveAndEnabled() || other->isKnockedOut()) return;
        const Vec3 offset = flat(g.transform().position() - here);
        const float dist = glm::length(offset);
        if (dist <= attackReach) fn(*other, offset, dist);
    });
}

const Character* Character::nearestInReach() const {
    const Character* nearest = nullptr;
    // Starting at attackReach with <= below lets a character exactly at the limit be found.
    float best = attackReach;
    forEachInReach([&](const Character& other, const Vec3&, float dist) {
        if (dist <= best) {
            best = dist;
            nearest = &other;
        }
    });
    return nearest;
}

void Character::land() {
    // The tiny z keeps the vector from being zero when forward points straight up or down.
    const Vec3 forward = glm::normalize(flat(transform().forward()) + Vec3(0, 0, 1e-9f));
    // Compares cosines instead of angles: at 60 degrees the limit is 0.5, so a target 45 degrees
    // off (0.71) is hit and one 75 degrees off (0.26) is missed.
    const float cosLimit = std::cos(glm::radians(attackAngle));
    // Targets are gathered before any is hit, because takeHit runs listeners that may change the
    // scene. A handle that is empty by its turn is skipped.
    std::vector<engine::Handle<Character>> struck;
    forEachInReach([&](Character& other, const Vec3& offset, float dist) {
        // A character at practically the same spot has no direction and counts as in front.
        if (dist > 1e-4f && glm::dot(offset / dist, forward) < cosLimit) return;
        struck.emplace_back(&other);
    });
    for (auto& h : struck)
        if (Character* c = h.get()) c->takeHit(*this, attackDamage);
}

void Character::update() {
    const double now = time().time();
    const double in = now - stateSince_;
    switch (state_) {
        case FighterState::Idle: break;
        case FighterState::Attacking:
            if (!landed_ && in + 1e-9 >= windUpSeconds) {
                // Set before land(), so each attack strikes once.
                landed_ = true;
                land();
            }
            // The state is tested again because listeners run by land() may have changed it. With
            // the default times the strike comes at 0.25 s and Idle at 0.6 s.
            if (state_ == FighterState::Attacking && in + 1e-9 >= windUpSeconds + recoverSeconds)
                state_ = FighterState::Idle;
            break;
        case FighterState::HitReaction:
            if (in + 1e-9 >= hitReactionSeconds) state_ = FighterState::Idle;
            break;
        case FighterState::KnockedOut: {
            // Falls backwards about its feet.
            const float k = std::clamp(static_cast<float>(in) / kFallSeconds, 0.0f, 1.0f);
            // Each frame starts from the saved pose, so no error builds up: 0.25 s in, k is 0.5,
            // giving a 45 degree tilt and half of lyingHeight.
            const Vec3 right = upright_ * engine::kRight;
            transform().setRotation(engine::angleAxis(-90.0f * k, right) * upright_);
            transform().setPosition(fallenFrom_ + Vec3(0, lyingHeight * k, 0));
            break;
        }
    }
    // Only for walking without a body; a body already moves by its velocity.
    if (!walkByBody_ && state_ == FighterState::Idle && glm::length(walk_) > 0)
        transform().translate(walk_ * time().deltaTime());
}

}  // namespace platform::character
