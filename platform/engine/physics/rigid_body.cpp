/*
 * Gives a body one interface whether or not it is being simulated, with entry_ as the switch.
 * While entry_ is null, velocities live in the body's own fields and poses in its transform; while
 * it is set, both are read from and written to the scene's physics world. onEnable joins that
 * world and onDisable leaves it. The physical settings are stored here in both states, and
 * settingsChanged reports them only after the field is written.
 */
#include <algorithm>

#include "platform/engine/physics.h"
#include "platform/engine/physics/physics_world.h"
#include "platform/engine/scene.h"

namespace engine {

namespace {

// Null when the object has no scene or the scene has no physics world, which lets the destructor
// skip removal.
detail::PhysicsWorld* worldOf(const RigidBody& b) {
    Scene* s = b.gameObject().scene();
    return s ? s->physicsIfAny() : nullptr;
}

}  // namespace

// Velocities are copied through the accessors, so a copy of a simulated body starts with its live
// motion. entry_ is left out, because the world's entry belongs to the source alone.
RigidBody::RigidBody(const RigidBody& other)
    : Component(other), mass_(other.mass_), kinematic_(other.kinematic_), useGravity_(other.useGravity_),
      freezeRotation_(other.freezeRotation_), drag_(other.drag_), angularDrag_(other.angularDrag_),
      interpolation_(other.interpolation_), velocity_(other.velocity()), angularVelocity_(other.angularVelocity()) {}

RigidBody::~RigidBody() {
    // Leaving the world happens in onDisable; this only covers a body freed without its destroy
    // hooks.
    if (entry_)
        if (detail::PhysicsWorld* w = worldOf(*this)) w->remove(*this);
}

void RigidBody::onEnable() { scene().physics().add(*this); }

void RigidBody::onDisable() {
    if (entry_) scene().physics().remove(*this);
}

void RigidBody::setMass(float kilograms) {
    assert(kilograms > 0 && "a body's mass must be positive");
    // Where the assert is compiled out, a mass of 0 becomes 0.000001, which keeps the division in
    // addForce finite.
    mass_ = std::max(kilograms, 1e-6f);
    if (entry_) scene().physics().settingsChanged(*this);
}

void RigidBody::setKinematic(bool kinematic) {
    kinematic_ = kinematic;
    if (entry_) scene().physics().settingsChanged(*this);
}

void RigidBody::setUseGravity(bool on) {
    useGravity_ = on;
    if (entry_) scene().physics().settingsChanged(*this);
}

void RigidBody::setFreezeRotation(bool frozen) {
    freezeRotation_ = frozen;
    if (entry_) scene().physics().settingsChanged(*this);
}

void RigidBody::setDrag(float drag) {
    // Out-of-range values are pulled in silently: 1.5 is stored as 1, -0.2 as 0.
    drag_ = std::clamp(drag, 0.0f, 1.0f);
    if (entry_) scene().physics().settingsChanged(*this);
}

void RigidBody::setAngularDrag(float drag) {
    angularDrag_ = std::clamp(drag, 0.0f, 1.0f);
    if (entry_) scene().physics().settingsChanged(*this);
}

void RigidBody::setInterpolation(Interpolation mode) { interpolation_ = mode; }

// setVelocity leaves velocity_ untouched while the body is in a world, so the field can be stale
// then.
Vec3 RigidBody::velocity() const { return entry_ ? scene().physics().velocity(*this) : velocity_; }

void RigidBody::setVelocity(const Vec3& v) {
    if (entry_) scene().physics().setVelocity(*this, v);
    else velocity_ = v;
}

Vec3 RigidBody::angularVelocity() const {
    return entry_ ? scene().physics().angularVelocity(*this) : angularVelocity_;
}

void RigidBody::setAngularVelocity(const Vec3& w) {
    if (entry_) scene().physics().setAngularVelocity(*this, w);
    else angularVelocity_ = w;
}

void RigidBody::addForce(const Vec3& force, ForceMode mode) {
    if (entry_) {
        scene().physics().addForce(*this, force, static_cast<int>(mode));
        return;
    }
    // Outside a world only the changes of velocity that happen at once make sense.
    if (kinematic_) return;
    // With a mass of 2, an input of 6 along x adds 6 as VelocityChange but 3 as Impulse.
    if (mode == ForceMode::VelocityChange) velocity_ += force;
    else if (mode == ForceMode::Impulse) velocity_ += force / mass_;
}

Vec3 RigidBody::position() const { return entry_ ? scene().physics().position(*this) : transform().position(); }
Quat RigidBody::rotation() const { return entry_ ? scene().physics().rotation(*this) : transform().rotation(); }

void RigidBody::movePosition(const Vec3& p) {
    if (entry_) scene().physics().movePosition(*this, p);
    else transform().setPosition(p);
}

void RigidBody::moveRotation(const Quat& q) {
    if (entry_) scene().physics().moveRotation(*this, q);
    else transform().setRotation(q);
}

bool RigidBody::isSleeping() const { return entry_ && scene().physics().isSleeping(*this); }

void RigidBody::wakeUp() {
    if (entry_) scene().physics().wakeUp(*this);
}

}  // namespace engine
