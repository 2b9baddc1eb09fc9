/*
 * Turns colliders into Bullet collision shapes and casts rays against triangle trees. buildShape
 * works the object's scale into a shape chosen by collider type; for a mesh, the use decides
 * between a convex hull and a scaled view of the tree that MeshShapeCache builds once per mesh.
 * Such views point to the cached tree, so the cache must outlive them. raycastTriangles runs on
 * the unscaled tree itself.
 */
#include "platform/engine/physics/bullet_shapes.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/physics.h"
#include "platform/engine/render_components.h"

namespace engine::detail {

namespace {

// Bullet's solver misbehaves with shapes of no thickness; the ray casts, which are exact, still
// treat a flattened shape as flat.
constexpr float kThinnest = 1e-4f;

// Negative values count by their size: -2 gives 2, while 0 gives 0.0001.
float atLeastThin(float v) { return std::max(std::abs(v), kThinnest); }

// A hull of a mesh's vertices, scaled.
std::unique_ptr<btCollisionShape> hullOf(const Mesh& mesh, const Vec3& scale) {
    if (mesh.vertices.empty()) return std::make_unique<btEmptyShape>();
    auto hull = std::make_unique<btConvexHullShape>();
    // false puts off recomputing the bounds, which would otherwise happen for each point added;
    // recalcLocalAabb does it at the end.
    for (const Vec3& v : mesh.vertices) hull->addPoint(btVector3(v.x, v.y, v.z), false);
    hull->setLocalScaling(btVector3(atLeastThin(scale.x), atLeastThin(scale.y), atLeastThin(scale.z)));
    hull->recalcLocalAabb();
    return hull;
}

struct NearestTriangle : btTriangleRaycastCallback {
    // With kF_None back faces count too, so a triangle is hit from both sides.
    NearestTriangle(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_None) {}
    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int) override {
        // Returning the fraction shortens the ray: later triangles count only when nearer, so
        // triangles that share the hit point (an edge, a diagonal) give one hit between them.
        if (fraction < best) {
            best = fraction;
            bestNormal = normal;
        }
        return fraction;
    }
    // Fractions along the ray run from 0 to 1, so 2 means no hit yet.
    btScalar best = 2;
    btVector3 bestNormal{0, 1, 0};
};

}  // namespace

// Bullet keeps plain pointers: the tree to the array, the array to the indices and the mesh's
// vertices. Members are destroyed in reverse order, so the tree goes first and the mesh last; keep
// them in this order.
struct MeshShapeCache::Entry {
    std::shared_ptr<const Mesh> mesh;
    std::vector<int> indices;  // the mesh's valid triangles
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> tree;
};

MeshShapeCache::MeshShapeCache() = default;
MeshShapeCache::~MeshShapeCache() = default;

btBvhTriangleMeshShape* MeshShapeCache::triangles(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh) return nullptr;
    // The mesh's address works as a key because the entry shares the mesh, so no other mesh can
    // take that address meanwhile.
    auto it = entries_.find(mesh.get());
    if (it != entries_.end()) return it->second->tree.get();
    auto e = std::make_unique<Entry>();
    e->mesh = mesh;
    const auto& v = mesh->vertices;
    const auto& t = mesh->triangles;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        // Bullet does not check indices; a bad one would make it read outside the vertices.
        if (t[i] >= v.size() || t[i + 1] >= v.size() || t[i + 2] >= v.size()) continue;
        e->indices.insert(e->indices.end(),
                          {static_cast<int>(t[i]), static_cast<int>(t[i + 1]), static_cast<int>(t[i + 2])});
    }
    if (!e->indices.empty()) {
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(e->indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(e->indices.data());
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = static_cast<int>(v.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(v.data());
        part.m_vertexStride = sizeof(Vec3);
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        e->array = std::make_unique<btTriangleIndexVertexArray>();
        e->array->addIndexedMesh(part, PHY_INTEGER);
        e->tree = std::make_unique<btBvhTriangleMeshShape>(e->array.get(), true);
    }
    btBvhTriangleMeshShape* tree = e->tree.get();
    // A mesh without a valid triangle is stored too, with a null tree, so it is not scanned again.
    entries_.emplace(mesh.get(), std::move(e));
    return tree;
}

BuiltShape buildShape(const Collider& collider, const Vec3& scale, ShapeUse use, MeshShapeCache& meshes) {
    BuiltShape out;
    const Vec3 s = glm::abs(scale);
    if (auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
        const Vec3 half = box->size * s * 0.5f;
        out.shape = std::make_unique<btBoxShape>(btVector3(atLeastThin(half.x), atLeastThin(half.y), atLeastThin(half.z)));
        // The centre goes out in local units, without the scale already in the extents.
        out.center = box->center;
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
        out.shape = std::make_unique<btSphereShape>(atLeastThin(sphere->radius * std::max({s.x, s.y, s.z})));
        out.center = sphere->center;
    } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&collider)) {
        const int axis = std::clamp(capsule->direction, 0, 2);
        const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
        const float radius = atLeastThin(capsule->radius * across);
        const float length = std::abs(capsule->height) * s[axis];  // end to end
        // Bullet's capsule height leaves out the caps. With radius 0.5 and height 2 along y, scale
        // 1 gives between = 1; scale (2, 1, 1) makes the radius 1 and between 0, so a sphere of
        // radius 1 is used.
        const float between = length - 2.0f * radius;              // the straight part
        if (between <= kThinnest) {
            out.shape = std::make_unique<btSphereShape>(std::max(radius, length * 0.5f));
        } else if (axis == 0) {
            out.shape = std::make_unique<btCapsuleShapeX>(radius, between);
        } else if (axis == 1) {
            out.shape = std::make_unique<btCapsuleShape>(radius, between);
        } else {
            out.shape = std::make_unique<btCapsuleShapeZ>(radius, between);
        }
        out.center = capsule->center;
    } else if (auto* mesh = dynamic_cast<const MeshCollider*>(&collider)) {
        if (!mesh->sharedMesh) {
            out.shape = std::make_unique<btEmptyShape>();
        } else if (use == ShapeUse::Moving) {
            // Bullet's triangle tree shapes are meant for static objects, so a moving mesh becomes
            // a hull.
            out.shape = hullOf(*mesh->sharedMesh, scale);
        } else if (btBvhTriangleMeshShape* tree = meshes.triangles(mesh->sharedMesh)) {
            out.shape = std::make_unique<btScaledBvhTriangleMeshShape>(
                tree, btVector3(atLeastThin(s.x), atLeastThin(s.y), atLeastThin(s.z)));
        } else {
            out.shape = std::make_unique<btEmptyShape>();
        }
    } else {
        out.shape = std::make_unique<btEmptyShape>();
    }
    return out;
}

// hit.fraction is the share of the way from one end to the other: 0.25 between z = 0 and z = -8 is
// z = -2. When nothing is struck, hit is left unchanged.
bool raycastTriangles(btBvhTriangleMeshShape& shape, const Vec3& from, const Vec3& to, MeshHit& hit) {
    const btVector3 a(from.x, from.y, from.z);
    const btVector3 b(to.x, to.y, to.z);
    NearestTriangle nearest(a, b);
    shape.performRaycast(&nearest, a, b);
    if (nearest.best > 1) return false;
    hit.fraction = nearest.best;
    const btVector3 n = nearest.bestNormal.length2() > 0 ? nearest.bestNormal.normalized() : btVector3(0, 1, 0);
    hit.normal = Vec3(n.x(), n.y(), n.z());
    return true;
}

}  // namespace engine::detail
