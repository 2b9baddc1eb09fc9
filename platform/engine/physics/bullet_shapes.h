#pragma once
// Bullet shapes for colliders. Included only by the sources of platform/engine/physics/.
//
// A collider's shape is built for its object's scale (Bullet shapes do not shear): boxes and
// triangle meshes scale exactly, round shapes at their largest scale (see physics.h). The shape
// sits at its collider's center, turned as its object is.
#include <btBulletCollisionCommon.h>

#include <memory>
#include <unordered_map>

#include "platform/engine/math.h"

namespace engine {

class Collider;
struct Mesh;

namespace detail {

enum class ShapeUse {
    Static,  // triangle meshes as triangles
    Moving,  // triangle meshes as their convex hull
};

struct BuiltShape {
    std::unique_ptr<btCollisionShape> shape;
    Vec3 center{0, 0, 0};  // the shape's center in the object's local space
};

// One triangle mesh's Bullet forms, shared by every collider that uses the mesh in one world. It
// keeps the mesh alive: Bullet reads the vertices where they are.
class MeshShapeCache {
public:
    MeshShapeCache();
    ~MeshShapeCache();
    MeshShapeCache(const MeshShapeCache&) = delete;
    MeshShapeCache& operator=(const MeshShapeCache&) = delete;

    // The unscaled triangle tree of the mesh, or nullptr when it has no valid triangle.
    btBvhTriangleMeshShape* triangles(const std::shared_ptr<const Mesh>& mesh);

private:
    struct Entry;
    std::unordered_map<const Mesh*, std::unique_ptr<Entry>> entries_;
};

BuiltShape buildShape(const Collider& collider, const Vec3& scale, ShapeUse use, MeshShapeCache& meshes);

// Nearest hit of the local segment from..to on the mesh's triangles (either side): the fraction
// along the segment and the triangle's local normal; nothing on a miss.
struct MeshHit {
    float fraction;
    Vec3 normal;
};
bool raycastTriangles(btBvhTriangleMeshShape& shape, const Vec3& from, const Vec3& to, MeshHit& hit);

}  // namespace detail
}  // namespace engine
