#pragma once
// Colliders and ray casts. The shapes are analytic (box, sphere, capsule) or a triangle mesh; a ray
// cast tests every enabled collider of active objects in the screen and reports the nearest hit.
// A physics engine (rigid bodies, contacts) can sit behind the same API later: colliders describe
// their shape in the object's local space, and Physics::raycastAll (every hit, nearest first) is
// the one query app code uses; raycast is its first hit.
//
// Shapes scale with their object: a ray is taken into the collider's local space through the full
// local-to-world matrix, so a non-uniformly scaled sphere is hit as the ellipsoid it looks like.
// Mesh colliders are hit from both sides.
//
// Threads: frame-loop thread only. Ownership: a collider borrows nothing but its mesh, which it
// shares (immutable) with the mesh filter that shows it.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

class Scene;
struct Mesh;

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 pointAt(float distance) const { return origin + direction * distance; }
};

// The points p with dot(normal, p) + distance = 0; normal is unit length.
struct Plane {
    Vec3 normal{0, 1, 0};
    float distance = 0;
    static Plane through(const Vec3& normal, const Vec3& point) { return Plane{normal, -glm::dot(normal, point)}; }
    // Where the ray (or the line through it, backwards too) meets the plane: the parameter along
    // the ray, negative behind its origin; nothing when the ray runs parallel to the plane.
    std::optional<float> intersect(const Ray& ray) const {
        const float d = glm::dot(normal, ray.direction);
        if (std::abs(d) < 1e-7f) return std::nullopt;
        return -(glm::dot(normal, ray.origin) + distance) / d;
    }
    // True, with the parameter in enter, when the ray meets the plane in front of its origin.
    bool raycast(const Ray& ray, float& enter) const {
        const auto t = intersect(ray);
        enter = t.value_or(0.0f);
        return t && *t >= 0;
    }
};

struct RaycastHit {
    Collider* collider = nullptr;  // valid until the end of the frame
    Vec3 point{0, 0, 0};           // world
    Vec3 normal{0, 1, 0};          // world, unit, facing the ray's origin side
    float distance = 0;            // world units along the ray
    GameObject& gameObject() const;
};

class Collider : public Component {
public:
    const char* typeName() const override { return "Collider"; }
    bool isTrigger = false;
    // The nearest hit of a world ray within maxDistance, or nothing.
    std::optional<RaycastHit> raycast(const Ray& worldRay, float maxDistance) const;

protected:
    Collider() = default;
    Collider(const Collider&) = default;
    struct LocalHit {
        float t;      // parameter along the local ray (local direction not normalised)
        Vec3 normal;  // local, unit
    };
    // The nearest hit with t >= 0 of a ray in local space.
    virtual std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction) const = 0;
};

class BoxCollider final : public Collider {
public:
    const char* typeName() const override { return "BoxCollider"; }
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};

private:
    std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction) const override;
};

class SphereCollider final : public Collider {
public:
    const char* typeName() const override { return "SphereCollider"; }
    Vec3 center{0, 0, 0};
    float radius = 0.5f;

private:
    std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction) const override;
};

class CapsuleCollider final : public Collider {
public:
    const char* typeName() const override { return "CapsuleCollider"; }
    Vec3 center{0, 0, 0};
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // axis of the capsule: 0 x, 1 y, 2 z

private:
    std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction) const override;
};

class MeshCollider final : public Collider {
public:
    const char* typeName() const override { return "MeshCollider"; }
    std::shared_ptr<const Mesh> sharedMesh;

private:
    std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction) const override;
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The nearest enabled collider of an active object of the screen hit by the ray within
    // maxDistance; triggers count unless hitTriggers is false.
    static std::optional<RaycastHit> raycast(const Scene& scene, const Ray& ray, float maxDistance = kInfinity,
                                             bool hitTriggers = true);
    // Every hit, nearest first.
    static std::vector<RaycastHit> raycastAll(const Scene& scene, const Ray& ray, float maxDistance = kInfinity,
                                              bool hitTriggers = true);
};

}  // namespace engine
