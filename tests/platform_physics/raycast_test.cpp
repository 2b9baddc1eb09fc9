// Ray casts against colliders: shapes, scale and rotation, nearest hit, filters.
#include <gtest/gtest.h>

#include <random>

#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// Checks ray casts in three ways: single primitives against distances and normals worked out by
// hand, small scenes against the object that should be found, and large random scenes against a
// slow reference. SetUp starts an empty screen, so what a ray meets is what the test itself
// placed. The parameterised suite casts one ray per ShapeCase, while everyCollider supplies the
// expected list for the two random scenes by asking each eligible collider directly. Those two
// scenes draw from fixed seeds, so a failure can be run again.
class RaycastTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen must be registered before start can name it. Its builder does nothing, which
        // leaves the scene for each test to fill.
        fx.screens.add("s", [](Scene&) {});
        fx.start("s");
    }
    Scene& scene() { return fx.scene(); }
    testsupport::EngineFixture fx;
};

// One ray against one primitive left at its created pose and size. The normal is read only for
// hits, so the misses leave it empty.
struct ShapeCase {
    PrimitiveType type;
    Ray ray;
    float distance;  // < 0: a miss
    Vec3 normal;
};

// Each case gets a fixture of its own, so a primitive from one case cannot stand in the way of the
// next.
class RaycastShapes : public RaycastTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(RaycastShapes, HitsTheShapeAtItsSurface) {
    const auto& c = GetParam();
    createPrimitive(scene(), c.type);
    auto hit = Physics::raycast(scene(), c.ray);
    if (c.distance < 0) {
        EXPECT_FALSE(hit);
        return;
    }
    // This must be an ASSERT, because the lines below dereference the optional hit.
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, c.distance, 1e-4);
    // The hit point is compared with the ray at the expected distance, so a right distance with a
    // wrong point still fails.
    EXPECT_NEAR(glm::length(hit->point - c.ray.pointAt(c.distance)), 0.0f, 1e-4);
    EXPECT_NEAR(glm::length(hit->normal - c.normal), 0.0f, 1e-4);
}

// Starting at y = 10, this ray travels 9.5 to a cube or sphere, whose top is at 0.5, and 9 to a
// capsule or cylinder, whose top is at 1.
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
    // Without this turn the near face would be at z = 4.5 and the distance 14.5, so the 13
    // expected below proves that rotation and scale are combined in the right order.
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
        // A unit direction becomes 1 / 5000 = 0.0002 long in the object's units, and its square
        // 4e-8, which a fixed near-zero threshold in the round-shape maths could take for no
        // direction at all.
        g.transform().setLocalScale({5000, 5000, 5000});
        auto hit = Physics::raycast(scene(), Ray{{-20000, 0, 0}, {1, 0, 0}}, 1e6f);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, 17500.0f, 1.0f);  // radius 0.5 x 5000
        // Both shapes have the same 2500 radius along this ray, so a sphere still present could
        // answer for the capsule. It is destroyed and a frame is run before the next shape is
        // made.
        fx.scene().destroy(g);
        fx.frames(1);
    }
}

TEST_F(RaycastTest, ReportsTheNearestOfSeveral) {
    // The far object is created first, so returning hits in creation order would fail.
    GameObject& far = createPrimitive(scene(), PrimitiveType::Sphere);
    far.transform().setPosition({0, 0, 8});
    GameObject& near = createPrimitive(scene(), PrimitiveType::Cube);
    near.transform().setPosition({0, 0, 3});
    auto hits = Physics::raycastAll(scene(), Ray{{0, 0, 0}, {0, 0, 1}});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(&hits[0].gameObject(), &near);
    EXPECT_EQ(&hits[1].gameObject(), &far);
    EXPECT_EQ(&Physics::raycast(scene(), Ray{{0, 0, 0}, {0, 0, 1}})->gameObject(), &near);
    // The near cube's face is at z = 2.5, so a reach of 2 stops short of it.
    EXPECT_FALSE(Physics::raycast(scene(), Ray{{0, 0, 0}, {0, 0, 1}}, 2.0f));
}

// Three cubes stand in line, and each is taken out by a different switch. The first cast must pass
// the inactive one and the disabled one and stop at the trigger, which counts by default. With
// triggers refused, nothing is left to hit.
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
    // The scene takes over ownership of the detached sphere, so the code goes on with the returned
    // reference and not with the moved-from pointer.
    GameObject& c = scene().adopt(std::move(child), &parent);
    c.transform().setLocalPosition({0, 0, 5});
    auto hit = Physics::raycast(scene(), Ray{{10, 0, 0}, {0, 0, 1}});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-4);
    // This ray would hit if the parent's offset of 10 along x were ignored.
    EXPECT_FALSE(Physics::raycast(scene(), Ray{{0, 0, 0}, {0, 0, 1}}));
}

TEST_F(RaycastTest, AFlattenedObjectIsNeverHit) {
    GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
    // A zero scale has no inverse, so a ray cannot be carried into the cube's own space. The rule
    // kept here is a plain miss, even for a ray straight down onto the flattened face.
    g.transform().setLocalScale({1, 0, 1});
    EXPECT_FALSE(Physics::raycast(scene(), kDown));
}

}  // namespace

namespace {

// The reference the world's answers must match: every enabled collider of every active object
// tested on its exact shape, nearest first (what ray casts did before the world had a broadphase).
std::vector<RaycastHit> everyCollider(Scene& scene, const Ray& ray, float maxDistance, bool hitTriggers) {
    std::vector<RaycastHit> hits;
    scene.forEachObject([&](GameObject& g) {
        if (!g.activeInHierarchy()) return;
        // An object may carry several colliders, and each can add a hit of its own.
        for (Collider* c : g.getComponents<Collider>()) {
            if (!c->enabled() || (c->isTrigger && !hitTriggers)) continue;
            // An infinite reach tests a mesh's every triangle rather than its tree.
            if (auto hit = c->raycast(ray, Physics::kInfinity); hit && hit->distance <= maxDistance)
                hits.push_back(*hit);
        }
    });
    // Hits at equal distance stay in the order the objects were visited. The tests compare the
    // lists index by index, so the order of ties matters as well as the distances.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

TEST_F(RaycastTest, MatchesEveryColliderTestedOnItsOwnInAClutteredScreen) {
    std::mt19937 rng(12);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const PrimitiveType types[] = {PrimitiveType::Cube, PrimitiveType::Sphere, PrimitiveType::Capsule,
                                   PrimitiveType::Cylinder, PrimitiveType::Plane};
    std::vector<GameObject*> parents;
    for (int i = 0; i < 6; ++i) {
        GameObject& parent = scene().createObject("Parent" + std::to_string(i));
        parent.transform().setPosition({uniform(-10, 10), uniform(-10, 10), uniform(-10, 10)});
        parent.transform().setEulerAngles({uniform(0, 360), uniform(0, 360), uniform(0, 360)});
        // Uneven scale on a turned parent can skew the children below it, a harder case than
        // scaling a piece on its own.
        parent.transform().setLocalScale({uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2)});
        parents.push_back(&parent);
    }
    for (int i = 0; i < 300; ++i) {
        auto piece = createPrimitive(types[i % 5]);
        piece->setName("Piece" + std::to_string(i));
        // Every fourth piece goes under a parent: piece 8 goes under parents[2], while piece 9 has
        // none.
        GameObject* parent = (i % 4 == 0) ? parents[static_cast<size_t>(i) % parents.size()] : nullptr;
        GameObject& g = scene().adopt(std::move(piece), parent);
        g.transform().setLocalPosition({uniform(-20, 20), uniform(-20, 20), uniform(-20, 20)});
        g.transform().setLocalEulerAngles({uniform(0, 360), uniform(0, 360), uniform(0, 360)});
        g.transform().setLocalScale({uniform(0.3f, 3), uniform(0.3f, 3), uniform(0.3f, 3)});
        Collider* c = g.getComponent<Collider>();
        // The three steps share no factor, so the states also overlap: piece 77 is a disabled
        // trigger and piece 91 an inactive one.
        if (i % 7 == 0) c->isTrigger = true;
        if (i % 11 == 0) c->setEnabled(false);
        if (i % 13 == 0) g.setActive(false);
    }
    // Moved after joining, as the editor moves them.
    for (int i = 0; i < 300; i += 9) {
        GameObject* g = scene().find("Piece" + std::to_string(i));
        if (g) g->transform().setPosition(g->transform().position() + Vec3(uniform(-3, 3), 0, uniform(-3, 3)));
    }
    parents[1]->transform().setLocalScale({2.5f, 0.7f, 1.2f});

    int compared = 0;
    for (int r = 0; r < 200; ++r) {
        const Vec3 origin(uniform(-35, 35), uniform(-35, 35), uniform(-35, 35));
        // Subtracting a fiftieth of the origin leans the ray back towards the middle. From x = 35
        // the x part is drawn from -1.7 to 0.3 instead of -1 to 1, so fewer rays leave the clutter
        // without meeting anything.
        const Vec3 dir = glm::normalize(Vec3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)) - origin * 0.02f);
        const Ray ray{origin, dir};
        for (float reach : {Physics::kInfinity, 30.0f}) {
            for (bool triggers : {true, false}) {
                const auto want = everyCollider(scene(), ray, reach, triggers);
                const auto got = Physics::raycastAll(scene(), ray, reach, triggers);
                // The sizes must agree before the loop indexes both lists by the same i.
                ASSERT_EQ(got.size(), want.size()) << "ray " << r;
                for (size_t i = 0; i < got.size(); ++i) {
                    EXPECT_EQ(got[i].collider, want[i].collider) << "ray " << r << " hit " << i;
                    // The tolerance grows with distance, as float error does: 0.001 up to a
                    // distance of 1, and 0.03 at 30.
                    EXPECT_NEAR(got[i].distance, want[i].distance, 1e-3f * std::max(1.0f, want[i].distance));
                    EXPECT_NEAR(glm::length(got[i].point - want[i].point), 0.0f, 2e-3f);
                    EXPECT_NEAR(glm::length(got[i].normal - want[i].normal), 0.0f, 1e-3f);
                }
                compared += static_cast<int>(got.size());
            }
        }
    }
    EXPECT_GT(compared, 300);  // the scene is cluttered enough to mean something
}

// A level laid out in order joins the broadphase in one batch; pieces then leave, move and join in
// small changes, and every ray still finds exactly what testing each collider on its own finds.
TEST_F(RaycastTest, ALevelJoiningAsOneBatchIsFoundAfterPiecesLeaveMoveAndJoin) {
    std::mt19937 rng(7);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<GameObject*> pieces;
    for (int i = 0; i < 1200; ++i) {
        GameObject& g = createPrimitive(scene(), i % 3 == 0 ? PrimitiveType::Sphere : PrimitiveType::Cube);
        const float f = static_cast<float>(i);
        // Neighbours are about 0.56 apart, less than a cube's width, so they crowd one another.
        // The row ends near x = 600, z = -300, which is where the random ranges below come from.
        g.transform().setPosition({f * 0.5f, uniform(-1, 1), -f * 0.25f});
        g.transform().setEulerAngles({0, f, 0});
        if (i % 17 == 0) g.getComponent<Collider>()->isTrigger = true;
        pieces.push_back(&g);
    }
    fx.frames(1);
    // Every third piece is a sphere, so this removes all 400 spheres and leaves the 800 cubes.
    for (size_t i = 0; i < pieces.size(); i += 3) scene().destroy(*pieces[i]);
    for (size_t i = 1; i < pieces.size(); i += 50)
        pieces[i]->transform().setPosition({uniform(0, 600), 5, uniform(-300, 0)});
    for (int i = 0; i < 40; ++i) {
        GameObject& g = createPrimitive(scene(), PrimitiveType::Capsule);
        g.transform().setPosition({uniform(0, 600), 0, uniform(-300, 0)});
    }
    fx.frames(1);

    int compared = 0;
    for (int r = 0; r < 40; ++r) {
        const Vec3 origin(uniform(0, 600), 20, uniform(-300, 0));
        // With -4 downwards and at most 1 sideways, a ray from y = 20 drifts no more than 5 along
        // x or z before it reaches y = 0.
        const Vec3 dir = glm::normalize(Vec3(uniform(-1, 1), -4, uniform(-1, 1)));
        for (bool triggers : {true, false}) {
            const Ray ray{origin, dir};
            const auto want = everyCollider(scene(), ray, Physics::kInfinity, triggers);
            const auto got = Physics::raycastAll(scene(), ray, Physics::kInfinity, triggers);
            ASSERT_EQ(got.size(), want.size()) << "ray " << r;
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].collider, want[i].collider) << "ray " << r;
            compared += static_cast<int>(got.size());
        }
    }
    // Along the row itself, where the pieces stand close.
    for (int r = 0; r < 40; ++r) {
        const float f = uniform(0, 1200);
        // This repeats the layout formula, so the ray comes down on the line of the row: f = 100
        // gives x = 50, z = -25, where piece 100 was put.
        const Ray ray{Vec3(f * 0.5f, 10, -f * 0.25f), Vec3(0, -1, 0)};
        const auto want = everyCollider(scene(), ray, Physics::kInfinity, true);
        const auto got = Physics::raycastAll(scene(), ray, Physics::kInfinity, true);
        ASSERT_EQ(got.size(), want.size()) << "row ray " << r;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].collider, want[i].collider) << "row ray " << r;
        compared += static_cast<int>(got.size());
    }
    EXPECT_GT(compared, 40);  // most rays along the row meet a piece
}

TEST_F(RaycastTest, AMeshIsHitOnceWhereItsTrianglesMeet) {
    GameObject& plane = createPrimitive(scene(), PrimitiveType::Plane);
    // The shared diagonal of two triangles, a vertex of six, an edge of two quads.
    for (Vec3 at : {Vec3(0.5f, 3, 0.5f), Vec3(1, 3, 1), Vec3(2, 3, 0.25f)}) {
        SCOPED_TRACE(at.x);
        const auto hits = Physics::raycastAll(scene(), Ray{at, {0, -1, 0}});
        // A hit stands for a collider, not a triangle. Reporting each triangle touched would give
        // two or six here, and a gap along the seams would give none.
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(&hits[0].gameObject(), &plane);
        EXPECT_NEAR(hits[0].distance, 3.0f, 1e-5);
    }
}

// No frame is run between a change and the cast after it, so the new pose has to count at once and
// not from the next step.
TEST_F(RaycastTest, ACollidersMovesScalesAndParentsAreSeenAtOnce) {
    GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
    const Ray down{{5, 10, 0}, {0, -1, 0}};
    // Casting before the move matters: the collider has already been looked up at its old place,
    // so a stored position that is not renewed would show up below.
    EXPECT_FALSE(Physics::raycast(scene(), down));
    g.transform().setPosition({5, 0, 0});
    ASSERT_TRUE(Physics::raycast(scene(), down));
    EXPECT_NEAR(Physics::raycast(scene(), down)->distance, 9.5f, 1e-5);
    // Four times the height puts the top at y = 2, so the distance drops from 9.5 to 8.
    g.transform().setLocalScale({1, 4, 1});
    EXPECT_NEAR(Physics::raycast(scene(), down)->distance, 8.0f, 1e-5);
    // Under a parent that then moves.
    GameObject& parent = scene().createObject("Parent");
    g.setParent(&parent);
    // The cube is carried to (5, 0, 7) by its parent alone. The old ray must now miss and the one
    // at z = 7 must hit.
    parent.transform().setPosition({0, 0, 7});
    EXPECT_FALSE(Physics::raycast(scene(), down));
    EXPECT_TRUE(Physics::raycast(scene(), Ray{{5, 10, 7}, {0, -1, 0}}));
    parent.setActive(false);
    EXPECT_FALSE(Physics::raycast(scene(), Ray{{5, 10, 7}, {0, -1, 0}}));
}

TEST_F(RaycastTest, AGrownColliderIsSeenWholeOnceRefreshed) {
    GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
    const Ray down{{3, 10, 0}, {0, -1, 0}};
    EXPECT_FALSE(Physics::raycast(scene(), down));
    // The box now reaches x = 4 instead of 0.5, so the ray at x = 3 falls inside it. Assigning the
    // field runs no collider code, so refresh has to follow.
    g.getComponent<BoxCollider>()->size = {8, 1, 1};
    g.getComponent<BoxCollider>()->refresh();
    ASSERT_TRUE(Physics::raycast(scene(), down));
    EXPECT_NEAR(Physics::raycast(scene(), down)->distance, 9.5f, 1e-5);
}

TEST_F(RaycastTest, AMovingBodyIsHitWhereItIsShown) {
    GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
    auto& rb = g.addComponent<RigidBody>();
    rb.setUseGravity(false);
    rb.setVelocity({30, 0, 0});  // 0.6 a step: the shown pose is well behind the simulated one
    for (int i = 0; i < 40; ++i) {
        fx.frames(1);
        // The rays are aimed from the transform, the pose on show, and not from the body's
        // simulated position.
        const float x = g.transform().position().x;
        SCOPED_TRACE(x);
        // The cube's sides are 0.5 from x. Hits at 0.45 and misses at 0.55 pin the collider to
        // within 0.05 of the shown pose, far less than the 0.6 the body covers in a step.
        EXPECT_TRUE(Physics::raycast(scene(), Ray{{x - 0.45f, 10, 0}, {0, -1, 0}}));
        EXPECT_TRUE(Physics::raycast(scene(), Ray{{x + 0.45f, 10, 0}, {0, -1, 0}}));
        EXPECT_FALSE(Physics::raycast(scene(), Ray{{x + 0.55f, 10, 0}, {0, -1, 0}}));
        EXPECT_FALSE(Physics::raycast(scene(), Ray{{x - 0.55f, 10, 0}, {0, -1, 0}}));
    }
}

}  // namespace
