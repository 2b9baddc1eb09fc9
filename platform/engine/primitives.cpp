#include "platform/engine/primitives.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/physics.h"
#include "platform/engine/scene.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;

struct MeshBuilder {
    Mesh mesh;
    uint32_t vertex(const Vec3& p, const Vec3& n) {
        mesh.vertices.push_back(p);
        mesh.normals.push_back(n);
        return static_cast<uint32_t>(mesh.vertices.size() - 1);
    }
    // Every triangle is wound so that cross(b - a, c - a) points outward (along its normals).
    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        const auto& v = mesh.vertices;
        const Vec3 face = glm::cross(v[b] - v[a], v[c] - v[a]);
        const Vec3 out = mesh.normals[a] + mesh.normals[b] + mesh.normals[c];
        if (glm::dot(face, out) < 0) std::swap(b, c);
        mesh.triangles.insert(mesh.triangles.end(), {a, b, c});
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
};

Mesh cubeMesh() {
    MeshBuilder b;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            Vec3 n(0);
            n[axis] = sign;
            const int u = (axis + 1) % 3;
            const int w = (axis + 2) % 3;
            uint32_t idx[4];
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int i = 0; i < 4; ++i) {
                Vec3 p(0);
                p[axis] = 0.5f * sign;
                p[u] = 0.5f * corners[i][0];
                p[w] = 0.5f * corners[i][1];
                idx[i] = b.vertex(p, n);
            }
            b.quad(idx[0], idx[1], idx[2], idx[3]);
        }
    }
    b.mesh.name = "Cube";
    return b.mesh;
}

// A ring of `segments` vertices at height y with radius r; normals from the given function.
template <class NormalFn>
std::vector<uint32_t> ring(MeshBuilder& b, int segments, float y, float r, NormalFn normal) {
    std::vector<uint32_t> out;
    for (int i = 0; i <= segments; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 p(r * std::cos(a), y, r * std::sin(a));
        out.push_back(b.vertex(p, normal(p, a)));
    }
    return out;
}

void stitch(MeshBuilder& b, const std::vector<uint32_t>& lower, const std::vector<uint32_t>& upper) {
    for (size_t i = 0; i + 1 < lower.size(); ++i) {
        const bool degenerateLow = b.mesh.vertices[lower[i]] == b.mesh.vertices[lower[i + 1]];
        const bool degenerateHigh = b.mesh.vertices[upper[i]] == b.mesh.vertices[upper[i + 1]];
        if (!degenerateLow) b.triangle(lower[i], lower[i + 1], upper[i + 1]);
        if (!degenerateHigh) b.triangle(lower[i], upper[i + 1], upper[i]);
    }
}

// Latitude rings from the bottom pole to the top pole of a sphere of radius r centred at
// (0, cy, 0), covering the latitudes [fromLat, toLat] (radians, -pi/2 bottom).
std::vector<std::vector<uint32_t>> sphereBand(MeshBuilder& b, float r, float cy, float fromLat, float toLat,
                                              int rings, int segments) {
    std::vector<std::vector<uint32_t>> out;
    for (int j = 0; j <= rings; ++j) {
        const float lat = fromLat + (toLat - fromLat) * static_cast<float>(j) / static_cast<float>(rings);
        const float y = r * std::sin(lat);
        const float rr = r * std::cos(lat);
        out.push_back(ring(b, segments, cy + y, std::abs(rr) < 1e-6f ? 0.0f : rr, [&](const Vec3& p, float) {
            const Vec3 n = p - Vec3(0, cy, 0);
            const float len = glm::length(n);
            return len > 0 ? n / len : Vec3(0, y < 0 ? -1.0f : 1.0f, 0);
        }));
    }
    return out;
}

// Detail of each level of the curved shapes: latitude rings of a sphere (half of them for each
// cap of a capsule) and segments around.
struct Detail {
    int rings;
    int segments;
};
// Each level's outline stays within about a pixel of the true curve up to the size at which
// primitiveLevelFor picks the next finer one.
constexpr Detail kDetail[kPrimitiveLevels] = {{16, 24}, {8, 16}, {6, 12}, {4, 8}};

Mesh sphereMesh(Detail d = kDetail[0]) {
    MeshBuilder b;
    auto rings = sphereBand(b, 0.5f, 0.0f, -kPi / 2, kPi / 2, d.rings, d.segments);
    for (size_t j = 0; j + 1 < rings.size(); ++j) stitch(b, rings[j], rings[j + 1]);
    b.mesh.name = "Sphere";
    return b.mesh;
}

Mesh capsuleMesh(Detail d = kDetail[0]) {
    MeshBuilder b;
    auto low = sphereBand(b, 0.5f, -0.5f, -kPi / 2, 0.0f, d.rings / 2, d.segments);
    auto high = sphereBand(b, 0.5f, 0.5f, 0.0f, kPi / 2, d.rings / 2, d.segments);
    for (size_t j = 0; j + 1 < low.size(); ++j) stitch(b, low[j], low[j + 1]);
    stitch(b, low.back(), high.front());
    for (size_t j = 0; j + 1 < high.size(); ++j) stitch(b, high[j], high[j + 1]);
    b.mesh.name = "Capsule";
    return b.mesh;
}

Mesh cylinderMesh(Detail d = kDetail[0]) {
    MeshBuilder b;
    auto side = [](const Vec3& p, float) { return glm::normalize(Vec3(p.x, 0, p.z)); };
    stitch(b, ring(b, d.segments, -1.0f, 0.5f, side), ring(b, d.segments, 1.0f, 0.5f, side));
    for (float y : {-1.0f, 1.0f}) {
        const Vec3 n(0, y, 0);
        const uint32_t c = b.vertex(Vec3(0, y, 0), n);
        auto rim = ring(b, d.segments, y, 0.5f, [&](const Vec3&, float) { return n; });
        for (size_t i = 0; i + 1 < rim.size(); ++i) b.triangle(c, rim[i], rim[i + 1]);
    }
    b.mesh.name = "Cylinder";
    return b.mesh;
}

// A 10 x 10 plane of n x n quads; every level looks the same (it is flat), the coarser ones are one quad.
Mesh planeMesh(int n = 10) {
    MeshBuilder b;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            b.vertex(Vec3(-5.0f + 10.0f * static_cast<float>(x) / static_cast<float>(n), 0.0f,
                          -5.0f + 10.0f * static_cast<float>(z) / static_cast<float>(n)),
                     kUp);
    auto at = [&](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) b.quad(at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z + 1));
    b.mesh.name = "Plane";
    return b.mesh;
}

}  // namespace

const char* primitiveName(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Sphere: return "Sphere";
        case PrimitiveType::Capsule: return "Capsule";
        case PrimitiveType::Cylinder: return "Cylinder";
        case PrimitiveType::Cube: return "Cube";
        case PrimitiveType::Plane: return "Plane";
    }
    return "Plane";
}

std::optional<PrimitiveType> primitiveFromName(std::string_view name) {
    for (auto t : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder, PrimitiveType::Cube,
                   PrimitiveType::Plane})
        if (name == primitiveName(t)) return t;
    return std::nullopt;
}

namespace {

using Levels = std::array<std::shared_ptr<const Mesh>, kPrimitiveLevels>;

// Every level of every type, built once and immutable afterwards; a function-local static
// initialises thread-safely.
const std::array<Levels, 5>& allLevels() {
    static const std::array<Levels, 5> levels = [] {
        std::array<Levels, 5> out;
        for (int l = 0; l < kPrimitiveLevels; ++l) {
            out[static_cast<int>(PrimitiveType::Sphere)][l] = std::make_shared<const Mesh>(sphereMesh(kDetail[l]));
            out[static_cast<int>(PrimitiveType::Capsule)][l] = std::make_shared<const Mesh>(capsuleMesh(kDetail[l]));
            out[static_cast<int>(PrimitiveType::Cylinder)][l] = std::make_shared<const Mesh>(cylinderMesh(kDetail[l]));
            out[static_cast<int>(PrimitiveType::Plane)][l] = std::make_shared<const Mesh>(planeMesh(l == 0 ? 10 : 1));
        }
        const auto cube = std::make_shared<const Mesh>(cubeMesh());
        out[static_cast<int>(PrimitiveType::Cube)].fill(cube);
        return out;
    }();
    return levels;
}

}  // namespace

std::shared_ptr<const Mesh> primitiveMesh(PrimitiveType type) { return primitiveMesh(type, 0); }

std::shared_ptr<const Mesh> primitiveMesh(PrimitiveType type, int level) {
    return allLevels()[static_cast<size_t>(type)][static_cast<size_t>(std::clamp(level, 0, kPrimitiveLevels - 1))];
}

std::optional<PrimitiveType> primitiveOf(const Mesh* mesh) {
    for (auto t : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder, PrimitiveType::Cube,
                   PrimitiveType::Plane})
        if (allLevels()[static_cast<size_t>(t)][0].get() == mesh) return t;
    return std::nullopt;
}

float primitiveRoundDiameter(PrimitiveType type, Vec3 scale) {
    const Vec3 s = glm::abs(scale);
    switch (type) {
        case PrimitiveType::Sphere:
        case PrimitiveType::Capsule: return std::max({s.x, s.y, s.z});  // rings and segments
        case PrimitiveType::Cylinder: return std::max(s.x, s.z);        // segments around y
        case PrimitiveType::Cube:
        case PrimitiveType::Plane: return 0;
    }
    return 0;
}

int primitiveLevelFor(PrimitiveType type, float pixels) {
    // A plane is flat: one quad looks exactly like ten by ten.
    if (type == PrimitiveType::Plane) return kPrimitiveLevels - 1;
    if (type == PrimitiveType::Cube) return 0;
    // A circle of d pixels drawn as an n-gon strays d / 2 * (1 - cos(pi / n)) from it: under a
    // pixel for 8 segments up to 26 px, 12 up to 58, 16 up to 104, 24 up to 233.
    if (pixels < 26) return 3;
    if (pixels < 58) return 2;
    if (pixels < 104) return 1;
    return 0;
}

std::unique_ptr<GameObject> createPrimitive(PrimitiveType type) {
    auto g = GameObject::create(primitiveName(type));
    g->addComponent<MeshFilter>().sharedMesh = primitiveMesh(type);
    g->addComponent<MeshRenderer>();
    switch (type) {
        case PrimitiveType::Cube: g->addComponent<BoxCollider>(); break;
        case PrimitiveType::Sphere: g->addComponent<SphereCollider>(); break;
        case PrimitiveType::Capsule:
        case PrimitiveType::Cylinder: g->addComponent<CapsuleCollider>(); break;
        case PrimitiveType::Plane: g->addComponent<MeshCollider>().sharedMesh = primitiveMesh(type); break;
    }
    return g;
}

GameObject& createPrimitive(Scene& scene, PrimitiveType type) { return scene.adopt(createPrimitive(type)); }

}  // namespace engine
