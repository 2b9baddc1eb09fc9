// The built-in shapes' coarser levels: how far their outline strays from the true curve at every
// size the renderer draws them instead of the full mesh, and that they keep the shape's size.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/engine/primitives.h"

using namespace engine;

namespace {

constexpr float kPi = 3.14159265358979f;

// Segments around y: the distinct directions of the vertices of the ring at height y.
int segmentsAt(const Mesh& m, float y) {
    std::set<long> angles;
    for (const Vec3& v : m.vertices)
        if (std::fabs(v.y - y) < 1e-4f && glm::length(Vec2(v.x, v.z)) > 0.4f)
            angles.insert(std::lround(std::atan2(v.z, v.x) * 1e4f) % std::lround(2 * kPi * 1e4f));
    return static_cast<int>(angles.size());
}

// Latitude steps of a sphere: distinct heights of its vertices, less one.
int latitudeSteps(const Mesh& m) {
    std::set<long> heights;
    for (const Vec3& v : m.vertices) heights.insert(std::lround(v.y * 1e4f));
    return static_cast<int>(heights.size()) - 1;
}

// How far an n-gon inscribed in a circle of d pixels strays from the circle.
float strays(float d, int n) { return d * 0.5f * (1 - std::cos(kPi / static_cast<float>(n))); }

}  // namespace

TEST(Primitives, EveryLevelKeepsTheOutlineWithinAPixelAtTheSizesItIsDrawnAt) {
    struct Case {
        PrimitiveType type;
        float ringY;  // a full ring of the round part
    };
    for (const Case c : {Case{PrimitiveType::Sphere, 0}, Case{PrimitiveType::Capsule, 0.5f}, Case{PrimitiveType::Cylinder, 1}}) {
        SCOPED_TRACE(primitiveName(c.type));
        int lastLevel = 0;
        for (float px = 1; px <= 600; px += 0.5f) {
            const int level = primitiveLevelFor(c.type, px);
            ASSERT_LE(level, lastLevel == 0 && px == 1 ? kPrimitiveLevels : lastLevel) << "finer as it grows, at " << px;
            lastLevel = level;
            if (level == 0) continue;  // the full mesh: what the others are measured against
            const Mesh& m = *primitiveMesh(c.type, level);
            const int around = segmentsAt(m, c.ringY);
            ASSERT_GE(around, 8);
            EXPECT_LE(strays(px, around), 1.0f) << "around, level " << level << " at " << px << " px";
            if (c.type == PrimitiveType::Sphere) {
                EXPECT_LE(strays(px, 2 * latitudeSteps(m)), 1.0f) << "from pole to pole, level " << level << " at " << px;
            }
        }
        EXPECT_EQ(primitiveLevelFor(c.type, 1), kPrimitiveLevels - 1) << "the coarsest for the smallest";
        EXPECT_EQ(primitiveLevelFor(c.type, 600), 0) << "the full mesh for the largest";
    }
}

TEST(Primitives, CoarserLevelsHaveFewerTrianglesOverTheSameSize) {
    for (PrimitiveType t : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder}) {
        SCOPED_TRACE(primitiveName(t));
        const Mesh& full = *primitiveMesh(t);
        for (int level = 1; level < kPrimitiveLevels; ++level) {
            const Mesh& m = *primitiveMesh(t, level);
            EXPECT_LT(m.triangles.size(), primitiveMesh(t, level - 1)->triangles.size());
            EXPECT_NEAR(m.boundsMax().y, full.boundsMax().y, 1e-5f);
            EXPECT_NEAR(m.boundsMin().y, full.boundsMin().y, 1e-5f);
            EXPECT_NEAR(m.boundsMax().x, full.boundsMax().x, 1e-5f) << "a ring vertex on +x at every level";
        }
    }
}

TEST(Primitives, TheRoundPartsDiameterIsWhatSetsTheSegments) {
    EXPECT_FLOAT_EQ(primitiveRoundDiameter(PrimitiveType::Cylinder, {0.3f, 4, 0.2f}), 0.3f) << "a thin pole, however tall";
    EXPECT_FLOAT_EQ(primitiveRoundDiameter(PrimitiveType::Sphere, {1, 3, 2}), 3);
    EXPECT_FLOAT_EQ(primitiveRoundDiameter(PrimitiveType::Capsule, {-2, 1, 1}), 2) << "a mirrored one alike";
    EXPECT_EQ(primitiveRoundDiameter(PrimitiveType::Cube, {5, 5, 5}), 0);
}
