// Ray casts against colliders: shapes, scale and rotation, nearest hit, filters.
#include <gtest/gtest.h>

#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

class RaycastTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene&) {});
        fx.start("s");
    }
    Scene& scene() { return fx.scene(); }
    testsupport::EngineFixture fx;
};

struct ShapeCase {
    PrimitiveType type;
    Ray ray;
    float distance;  // < 0: a miss
    Vec3 normal;
};

class RaycastShapes : public RaycastTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(RaycastShapes, HitsTheShapeAtItsSurface) {
    const auto& c = GetParam();
    createPrimitive(scene(), c.type);
    auto hit = Physics::raycast(scene(), c.ray);
    if (c.distance < 0) {
        EXPECT_FALSE(hit);
        return;
    }
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, c.distance, 1e-4);
    EXPECT_NEAR(glm::length(hit->point - c.ray.pointAt(c.distance)), 0.0f, 1e-4);
    EXPECT_NEAR(glm::length(hit->normal - c.normal), 0.0f, 1e-4);
}

const Ray kDown{{0, 10, 0}, {0, -1, 0}};
const Ray kAlongX{{-10, 0, 0}, {1, 0, 0}};

INSTANTIATE_TEST_SUITE_P(
    All, RaycastShapes,
    ::testing::Values(ShapeCase{PrimitiveType::Cube, kDown, 9.5f, {0, 1, 0}},
                      ShapeCase{PrimitiveType::Cube, kAlongX, 9.5f, {-1, 0, 0}},
                      ShapeCase{PrimitiveType::Sphere, kDown, 9.5f, {0, 1, 0}},
                      ShapeCase{PrimitiveType::Sphere, Ray{{-10, 0.3f, 0}, {1, 0, 0}}, 9.6f, {-0.8f, 0.6f, 0}},
                      ShapeCase{PrimitiveType::Capsule, kDown, 9.0f, {0, 1, 0}},
                      ShapeCase{PrimitiveType::Capsule, Ray{{-10, 0.4f, 0}, {1, 0, 0}}, 9.5f, {-1, 0, 0}},
                      ShapeCase{PrimitiveType::Cylinder, kDown, 9.0f, {0, 1, 0}},
                      ShapeCase{PrimitiveType::Plane, kDown, 10.0f, {0, 1, 0}},
                      ShapeCase{PrimitiveType::Plane, Ray{{4.9f, -3, 4.9f}, {0, 1, 0}}, 3.0f, {0, -1, 0}},
                      ShapeCase{PrimitiveType::Plane, Ray{{5.1f, 10, 0}, {0, -1, 0}}, -1, {}},
                      ShapeCase{PrimitiveType::Cube, Ray{{0, 10, 0}, {0, 1, 0}}, -1, {}},
                      ShapeCase{PrimitiveType::Sphere, Ray{{0.6f, 10, 0}, {0, -1, 0}}, -1, {}},
                      ShapeCase{PrimitiveType::Capsule, Ray{{-10, 0.9f, 0.45f}, {1, 0, 0}}, -1, {}}));

TEST_F(RaycastTest, FollowsTheObjectsScaleRotationAndPosition) {
    GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
    g.transform().setPosition({0, 0, 5});
    g.transform().setLocalScale({4, 1, 1});
    g.transform().setEulerAngles({0, 90, 0});  // the long side now lies along z
    auto hit = Physics::raycast(scene(), Ray{{0, 0, -10}, {0, 0, 1}});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 13.0f, 1e-4);  // 5 - 2 - (-10)
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4);
    EXPECT_EQ(&hit->gameObject(), &g);
}

TEST_F(RaycastTest, HugeRoundShapesAreStillHit) {
    // The ray's direction in the object's own units shrinks with its scale.
    for (PrimitiveType type : {PrimitiveType::Sphere, PrimitiveType::Capsule}) {
        SCOPED_TRACE(static_cast<int>(type));
        GameObject& g = createPrimitive(scene(), type);
        g.transform().setLocalScale({5000, 5000, 5000});
        auto hit = Physics::raycast(scene(), Ray{{-20000, 0, 0}, {1, 0, 0}}, 1e6f);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, 17500.0f, 1.0f);  // radius 0.5 x 5000
        fx.scene().destroy(g);
        fx.frames(1);
    }
}

TEST_F(RaycastTest, ReportsTheNearestOfSeveral) {
    GameObject& far = createPrimitive(scene(), PrimitiveType::Sphere);
    far.transform().setPosition({0, 0, 8});
    GameObject& near = createPrimitive(scene(), PrimitiveType::Cube);
    near.transform().setPosition({0, 0, 3});
    auto hits = Physics::raycastAll(scene(), Ray{{0, 0, 0}, {0, 0, 1}});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(&hits[0].gameObject(), &near);
    EXPECT_EQ(&hits[1].gameObject(), &far);
    EXPECT_EQ(&Physics::raycast(scene(), Ray{{0, 0, 0}, {0, 0, 1}})->gameObject(), &near);
    EXPECT_FALSE(Physics::raycast(scene(), Ray{{0, 0, 0}, {0, 0, 1}}, 2.0f));
}

TEST_F(RaycastTest, SkipsInactiveObjectsDisabledCollidersAndOptionallyTriggers) {
    GameObject& a = createPrimitive(scene(), PrimitiveType::Cube);
    a.transform().setPosition({0, 0, 2});
    GameObject& b = createPrimitive(scene(), PrimitiveType::Cube);
    b.transform().setPosition({0, 0, 4});
    GameObject& c = createPrimitive(scene(), PrimitiveType::Cube);
    c.transform().setPosition({0, 0, 6});
    const Ray ray{{0, 0, 0}, {0, 0, 1}};
    a.setActive(false);
    b.getComponent<BoxCollider>()->setEnabled(false);
    c.getComponent<BoxCollider>()->isTrigger = true;
    ASSERT_TRUE(Physics::raycast(scene(), ray));
    EXPECT_EQ(&Physics::raycast(scene(), ray)->gameObject(), &c);
    EXPECT_FALSE(Physics::raycast(scene(), ray, Physics::kInfinity, false));
}

TEST_F(RaycastTest, AChildColliderMovesWithItsParent) {
    GameObject& parent = scene().createObject("Parent");
    parent.transform().setPosition({10, 0, 0});
    auto child = createPrimitive(PrimitiveType::Sphere);
    GameObject& c = scene().adopt(std::move(child), &parent);
    c.transform().setLocalPosition({0, 0, 5});
    auto hit = Physics::raycast(scene(), Ray{{10, 0, 0}, {0, 0, 1}});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-4);
    EXPECT_FALSE(Physics::raycast(scene(), Ray{{0, 0, 0}, {0, 0, 1}}));
}

TEST_F(RaycastTest, AFlattenedObjectIsNeverHit) {
    GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
    g.transform().setLocalScale({1, 0, 1});
    EXPECT_FALSE(Physics::raycast(scene(), kDown));
}

}  // namespace
