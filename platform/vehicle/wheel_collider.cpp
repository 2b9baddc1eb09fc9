#include "platform/engine/physics/physics_world.h"
#include "platform/engine/scene.h"
#include "platform/vehicle.h"

namespace platform::vehicle {

WheelCollider::WheelCollider(const WheelCollider& other) : Component(other) {
    // Settings and commands travel with a copy; the world's part does not.
    const engine::detail::WheelLink& o = other.link_;
    link_.radius = o.radius;
    link_.suspensionDistance = o.suspensionDistance;
    link_.spring = o.spring;
    link_.damper = o.damper;
    link_.friction = o.friction;
    link_.motorTorque = o.motorTorque;
    link_.brakeTorque = o.brakeTorque;
    link_.steerAngle = o.steerAngle;
}

WheelCollider::~WheelCollider() {
    // Leaving happens in onDisable; this covers a wheel freed without its destroy hooks.
    if (link_.inWorld && link_.object)
        if (engine::detail::PhysicsWorld* w = scene().physicsIfAny()) w->removeWheel(link_);
}

void WheelCollider::onEnable() {
    link_.object = &gameObject();
    scene().physics().addWheel(link_);
}

void WheelCollider::onDisable() {
    if (link_.inWorld) scene().physics().removeWheel(link_);
}

void WheelCollider::getWorldPose(engine::Vec3& position, engine::Quat& rotation) const {
    if (link_.simulated) {
        position = link_.worldPosition;
        rotation = link_.worldRotation;
        return;
    }
    position = transform().position();
    rotation = transform().rotation();
}

}  // namespace platform::vehicle
