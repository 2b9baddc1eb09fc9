#pragma once
// A screen for physics tests: an empty screen on the manual clock, with helpers that place boxes,
// balls and grounds. frameSeconds 0.02 makes every frame exactly one physics step.
#include <string>

#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "tests/support/engine_fixture.h"

namespace physics_test {

using namespace engine;

struct PhysicsFixture {
    testsupport::EngineFixture fx;

    explicit PhysicsFixture(double frameSeconds = Time::kFixedDeltaTime) {
        fx.frameSeconds = frameSeconds;
        fx.screens.add("s", [](Scene&) {});
        fx.start("s");
    }
    Scene& scene() { return fx.scene(); }
    Engine& engine() { return *fx.engine; }
    void frames(int n) { fx.frames(n); }

    // A static box, 20 x 1 x 20, whose top is at y = 0.
    GameObject& ground(const std::string& tag = "Ground") {
        GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
        g.setName("Ground");
        g.setTag(tag);
        g.transform().setPosition({0, -0.5f, 0});
        g.transform().setLocalScale({20, 1, 20});
        return g;
    }
    // A unit cube with a dynamic body, at p.
    GameObject& box(const Vec3& p, const std::string& name = "Box") {
        GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
        g.setName(name);
        g.transform().setPosition(p);
        g.addComponent<RigidBody>();
        return g;
    }
    static RigidBody& body(GameObject& g) { return *g.getComponent<RigidBody>(); }
};

}  // namespace physics_test
