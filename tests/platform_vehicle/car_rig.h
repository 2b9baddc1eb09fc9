/*
 * Puts a ground and a drivable car into a scene for the wheel tests. The rig keeps plain pointers
 * to what make() created and deletes nothing, so it must not be used once those objects are gone.
 */
#pragma once
// A test car: a 1000 kg box body 2 x 0.5 x 4 with four wheels (front axle first, left then right),
// standing on a large static ground whose top is at y = 0.
#include <array>
#include <string>

#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "platform/vehicle.h"

namespace vehicle_test {

struct CarRig {
    engine::GameObject* body = nullptr;
    std::array<platform::vehicle::WheelCollider*, 4> wheels{};

    static engine::GameObject& ground(engine::Scene& scene) {
        engine::GameObject& g = engine::createPrimitive(scene, engine::PrimitiveType::Cube);
        g.setName("Ground");
        // The centre lies half the height of 1 below zero, which brings the top to -0.5 + 0.5 = 0.
        g.transform().setPosition({0, -0.5f, 0});
        g.transform().setLocalScale({400, 1, 400});
        return g;
    }

    static CarRig make(engine::Scene& scene, const engine::Vec3& at = {0, 1.0f, 0}) {
        CarRig car;
        engine::GameObject& b = scene.createObject("Car");
        b.transform().setPosition(at);
        auto& box = b.addComponent<engine::BoxCollider>();
        box.size = {2, 0.5f, 4};
        auto& rb = b.addComponent<engine::RigidBody>();
        rb.setMass(1000);
        // Without interpolation the transform shows the physics pose itself, not a blend between
        // two steps.
        rb.setInterpolation(engine::Interpolation::None);
        // The index here becomes the index in wheels, so 0 and 1, at z = 1.4, are the front pair
        // that the tests steer.
        const engine::Vec3 offsets[4] = {{-0.9f, -0.2f, 1.4f}, {0.9f, -0.2f, 1.4f}, {-0.9f, -0.2f, -1.4f}, {0.9f, -0.2f, -1.4f}};
        for (int i = 0; i < 4; ++i) {
            engine::GameObject& w = scene.createObject("Wheel" + std::to_string(i), &b);
            w.transform().setLocalPosition(offsets[i]);
            auto& wc = w.addComponent<platform::vehicle::WheelCollider>();
            wc.setRadius(0.35f);
            wc.setSuspensionDistance(0.3f);
            car.wheels[static_cast<size_t>(i)] = &wc;
        }
        car.body = &b;
        return car;
    }
    // Needs a rig from make(): a default-built one has a null body.
    engine::RigidBody& rigidBody() const { return *body->getComponent<engine::RigidBody>(); }
};

}  // namespace vehicle_test
