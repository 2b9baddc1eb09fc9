#pragma once
// What a wheel collider (platform/vehicle.h) and the physics world share: the wheel's settings and
// commands, written by the wheel, and what the last step made of it, written by the world. No
// Bullet here: the world's wheel code (world_wheels.cpp) turns these into a raycast vehicle per
// body, one wheel per link, in the order the links joined.
//
// A wheel hangs from the point of its object's position (in the body's frame when it joins): the
// suspension ray runs down the body's -y from there, the wheel's centre rests up to
// suspensionDistance below it, and the wheel rolls along the body's +z, its axle on the body's x.
//
// Threads: frame-loop thread only. Lifetime: the link lives in its wheel component; the world
// holds it from addWheel to removeWheel (the wheel leaves before it is freed).
#include "platform/engine/math.h"

namespace engine {
class GameObject;
namespace detail {

struct WheelLink {
    GameObject* object = nullptr;  // the wheel's object, below (or on) its body's object
    // Settings, read when the vehicle is (re)built and each step.
    float radius = 0.5f;               // metres
    float suspensionDistance = 0.3f;   // rest length of the suspension, metres
    float spring = 35000.0f;           // newtons per metre of compression
    float damper = 4500.0f;            // newton seconds per metre
    float friction = 2.0f;             // tyre grip: the largest sideways and forward force per unit of load
    // Commands for the next steps.
    float motorTorque = 0;  // newton metres, positive rolls the car forward (+z)
    float brakeTorque = 0;  // newton metres, >= 0
    float steerAngle = 0;   // degrees about the body's up axis, positive turns towards +x
    // Results of the last step (valid while simulated is true).
    bool simulated = false;
    bool grounded = false;
    Vec3 worldPosition{0, 0, 0};
    Quat worldRotation{1, 0, 0, 0};
    float rpm = 0;        // turns per minute about the axle, positive rolling forward
    float spinAngle = 0;  // radians turned about the axle so far
    // The world's bookkeeping.
    bool inWorld = false;
    unsigned long long seq = 0;  // joining order
};

}  // namespace detail
}  // namespace engine
