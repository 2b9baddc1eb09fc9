// The built-in shapes: their sizes, names, colliders and components.
#include <gtest/gtest.h>

#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// Holds the built-in shapes to fixed sizes, names and components. A table of expected bounds
// drives one parameterized test, which checks each shape's coarser meshes and then its default one
// for size, index range and outward winding. The plain tests cover the name lookup, the components
// on a new object, and the overload that places the object straight in a scene. Only that last
// test starts an engine.
struct SizeCase {
    PrimitiveType type;
    const char* name;
    Vec3 min, max;
    // GoogleTest finds this by argument-dependent lookup and prints the shape's name as the
    // parameter, where it would otherwise dump the struct's raw bytes.
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class PrimitiveSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PrimitiveSize, MeshHasTheCommonSizeAndName) {
    const auto& c = GetParam();
    // The coarser levels the renderer draws small shapes with cover the same space.
    for (int level = 1; level < kPrimitiveLevels; ++level) {
        auto coarse = primitiveMesh(c.type, level);
        ASSERT_TRUE(coarse);
        for (int i = 0; i < 3; ++i) {
            // Bounds this tight need vertices on the axes themselves: a six-sided ring of radius
            // 0.5 starting on x would reach only 0.5 x sin 60 = 0.433 along z.
            EXPECT_NEAR(coarse->boundsMin()[i], c.min[i], 1e-4) << c.name << " level " << level << " axis " << i;
            EXPECT_NEAR(coarse->boundsMax()[i], c.max[i], 1e-4) << c.name << " level " << level << " axis " << i;
        }
    }
    auto mesh = primitiveMesh(c.type);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name, c.name);
    ASSERT_FALSE(mesh->triangles.empty());
    EXPECT_EQ(mesh->triangles.size() % 3, 0u);
    EXPECT_EQ(mesh->normals.size(), mesh->vertices.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(mesh->boundsMin()[i], c.min[i], 1e-4) << c.name << " axis " << i;
        EXPECT_NEAR(mesh->boundsMax()[i], c.max[i], 1e-4) << c.name << " axis " << i;
    }
    // Stops at an index out of range, before the loop below reads vertices with it.
    for (uint32_t idx : mesh->triangles) ASSERT_LT(idx, mesh->vertices.size());
    // Every triangle faces outward: its winding agrees with its vertices' normals.
    for (size_t i = 0; i < mesh->triangles.size(); i += 3) {
        const auto& v = mesh->vertices;
        const auto a = mesh->triangles[i], b = mesh->triangles[i + 1], d = mesh->triangles[i + 2];
        const Vec3 face = glm::cross(v[b] - v[a], v[d] - v[a]);
        // Only the sign matters, so nothing is normalized. A triangle without area has a zero
        // cross product and passes.
        EXPECT_GE(glm::dot(face, mesh->normals[a] + mesh->normals[b] + mesh->normals[d]), 0.0f) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, PrimitiveSize,
    ::testing::Values(SizeCase{PrimitiveType::Cube, "Cube", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                      SizeCase{PrimitiveType::Sphere, "Sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                      SizeCase{PrimitiveType::Capsule, "Capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                      SizeCase{PrimitiveType::Cylinder, "Cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                      SizeCase{PrimitiveType::Plane, "Plane", {-5, 0, -5}, {5, 0, 5}}));

TEST(Primitives, NamesRoundTripExactlyAndCaseSensitively) {
    for (auto t : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder, PrimitiveType::Cube,
                   PrimitiveType::Plane})
        EXPECT_EQ(primitiveFromName(primitiveName(t)), t);
    // The lookup neither folds case nor trims: wrong case, no text and a trailing space each give
    // no type.
    EXPECT_FALSE(primitiveFromName("cube"));
    EXPECT_FALSE(primitiveFromName(""));
    EXPECT_FALSE(primitiveFromName("Cube "));
}

TEST(Primitives, ComeWithFilterRendererAndMatchingCollider) {
    auto cube = createPrimitive(PrimitiveType::Cube);
    auto cylinder = createPrimitive(PrimitiveType::Cylinder);
    auto plane = createPrimitive(PrimitiveType::Plane);
    EXPECT_EQ(cube->name(), "Cube");
    ASSERT_NE(cube->getComponent<MeshFilter>(), nullptr);
    EXPECT_EQ(cube->getComponent<MeshFilter>()->sharedMesh, primitiveMesh(PrimitiveType::Cube));
    EXPECT_NE(cube->getComponent<MeshRenderer>(), nullptr);
    ASSERT_NE(cube->getComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(cube->getComponent<BoxCollider>()->size, Vec3(1));
    // A cylinder gets a capsule collider. Its height of 2 counts the round ends, so the straight
    // part is 2 - 2 x 0.5 = 1, and near the rim the collider lies below the drawn flat top.
    auto* capsule = cylinder->getComponent<CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_FLOAT_EQ(capsule->height, 2.0f);
    EXPECT_FLOAT_EQ(capsule->radius, 0.5f);
    ASSERT_NE(plane->getComponent<MeshCollider>(), nullptr);
    EXPECT_EQ(plane->getComponent<MeshCollider>()->sharedMesh, primitiveMesh(PrimitiveType::Plane));
}

TEST(Primitives, CreatedInAScreenAsTheLastRoot) {
    testsupport::EngineFixture fx;
    // With one root already there, being last differs from being the only one.
    fx.screens.add("s", [](Scene& s) { s.createObject("First"); });
    fx.start("s");
    GameObject& g = createPrimitive(fx.scene(), PrimitiveType::Sphere);
    ASSERT_EQ(fx.scene().rootCount(), 2u);
    EXPECT_EQ(fx.scene().rootObjects().back(), &g);
    EXPECT_EQ(g.name(), "Sphere");
    EXPECT_EQ(g.scene(), &fx.scene());
}

}  // namespace
