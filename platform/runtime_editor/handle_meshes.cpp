/*
 * Generates two unit-sized triangle meshes, a cone and a ring, and shares one copy of each. The
 * first call to coneMesh or ringMesh runs the matching builder, and later calls return the same
 * pointer. Both builders append positions and normals in step, one normal per vertex, and then add
 * triangles that index into those lists.
 */
#include "platform/runtime_editor/handle_meshes.h"

#include <cmath>

namespace platform::runtime_editor::detail {

namespace {

using engine::Vec3;

constexpr float kPi = 3.14159265358979f;

std::shared_ptr<const engine::Mesh> buildCone() {
    auto m = std::make_shared<engine::Mesh>();
    m->name = "HandleCone";
    constexpr int kSegments = 24;
    // Side: one apex vertex per segment, so each face keeps its own normal.
    const float slope = 1.0f / std::sqrt(2.0f);
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 2 * kPi * static_cast<float>(i) / kSegments;
        const float a1 = 2 * kPi * static_cast<float>(i + 1) / kSegments;
        const float am = 0.5f * (a0 + a1);
        // Taken before the three points are added, so the triangle below indexes this segment's
        // own points: 0, 3, 6 and so on up to 69.
        const auto base = static_cast<uint32_t>(m->vertices.size());
        m->vertices.insert(m->vertices.end(), {Vec3(std::cos(a0), 0, std::sin(a0)), Vec3(std::cos(a1), 0, std::sin(a1)),
                                               Vec3(0, 1, 0)});
        // Base radius and height are both 1, so the side leans at 45 degrees and a normal has
        // equal outward and upward parts. The apex has no direction of its own and takes the one
        // halfway across the segment.
        m->normals.insert(m->normals.end(), {Vec3(std::cos(a0) * slope, slope, std::sin(a0) * slope),
                                             Vec3(std::cos(a1) * slope, slope, std::sin(a1) * slope),
                                             Vec3(std::cos(am) * slope, slope, std::sin(am) * slope)});
        m->triangles.insert(m->triangles.end(), {base, base + 2, base + 1});
    }
    // Base disc.
    const auto centre = static_cast<uint32_t>(m->vertices.size());
    m->vertices.push_back(Vec3(0, 0, 0));
    m->normals.push_back(Vec3(0, -1, 0));
    // The rim is stored again because the disc needs downward normals. It has one point more than
    // there are segments, repeating the first, so the fan below needs no wrap-around.
    for (int i = 0; i <= kSegments; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / kSegments;
        m->vertices.push_back(Vec3(std::cos(a), 0, std::sin(a)));
        m->normals.push_back(Vec3(0, -1, 0));
    }
    for (int i = 0; i < kSegments; ++i)
        m->triangles.insert(m->triangles.end(), {centre, centre + 1 + static_cast<uint32_t>(i),
                                                 centre + 2 + static_cast<uint32_t>(i)});
    return m;
}

std::shared_ptr<const engine::Mesh> buildRing() {
    auto m = std::make_shared<engine::Mesh>();
    m->name = "HandleRing";
    constexpr int kAround = 96;
    constexpr int kTube = 8;
    // Both loops run one past their count and repeat the seam, so i + 1 and j + 1 below stay in
    // range: 97 rows of 9 vertices.
    for (int i = 0; i <= kAround; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / kAround;
        const Vec3 out(std::cos(a), 0, std::sin(a));
        for (int j = 0; j <= kTube; ++j) {
            const float b = 2 * kPi * static_cast<float>(j) / kTube;
            const Vec3 n = out * std::cos(b) + Vec3(0, std::sin(b), 0);
            // n has length 1, so it serves as both the offset and the normal.
            m->vertices.push_back(out + n * kRingTube);
            m->normals.push_back(n);
        }
    }
    const auto stride = static_cast<uint32_t>(kTube + 1);
    for (uint32_t i = 0; i < static_cast<uint32_t>(kAround); ++i)
        for (uint32_t j = 0; j < static_cast<uint32_t>(kTube); ++j) {
            const uint32_t a = i * stride + j, b = (i + 1) * stride + j;
            m->triangles.insert(m->triangles.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    return m;
}

}  // namespace

std::shared_ptr<const engine::Mesh> coneMesh() {
    static const auto mesh = buildCone();
    return mesh;
}

std::shared_ptr<const engine::Mesh> ringMesh() {
    static const auto mesh = buildRing();
    return mesh;
}

}  // namespace platform::runtime_editor::detail
