/*
 * Reads the two input axes on each physics step, applies them to the wheels axle by axle, then
 * copies each wheel's pose to its first child.
 */
#include "play/components/car_controllerx.h"

#include "platform/engine/input.h"

namespace play {

using platform::vehicle::WheelCollider;

namespace {

void showPose(WheelCollider& wheel) {
    engine::GameObject& g = wheel.gameObject();
    if (g.childCount() == 0) return;
    engine::Vec3 p;
    engine::Quat q;
    wheel.getWorldPose(p, q);
    g.child(0).transform().setPosition(p);
    g.child(0).transform().setRotation(q);
}

}  // namespace

void CarControllerx::fixedUpdate() {
    // Half input on both axes gives 200 torque and 15 degrees with the default limits.
    const float motor = maxMotorTorque * input().getAxis("Vertical");
    const float steer = maxSteeringAngle * input().getAxis("Horizontal");
    for (const AxleInfo& axle : axleInfos) {
        WheelCollider* left = axle.leftWheel.get();
        WheelCollider* right = axle.rightWheel.get();
        for (WheelCollider* w : {left, right}) {
            if (!w) continue;
            // An axle without the flag keeps whatever angle or torque its wheels already had.
            if (axle.steering) w->setSteerAngle(steer);
            if (axle.motor) w->setMotorTorque(motor);
        }
        for (WheelCollider* w : {left, right})
            if (w) showPose(*w);
    }
}

}  // namespace play
