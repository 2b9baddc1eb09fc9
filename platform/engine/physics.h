#pragma once
// Rigid bodies, colliders, contacts, triggers and ray casts. A screen's colliders and bodies live
// in one physics world (Bullet, behind this header: nothing outside platform/engine/physics/ sees
// it), made when the screen registers its first collider or body.
// Ray casts (Physics::raycastAll, every hit nearest first, and raycast, its first hit) are the
// one query the editor, the touch code and play use.
//
// Colliders describe their shape in their object's local space. A collider joins the world while
// it is enabled on an object active in the hierarchy:
//   - a solid collider on or below an object with a RigidBody is part of that body (the nearest
//     body above it); any other solid collider is static;
//   - a trigger collider never pushes anything; it reports what enters and leaves it. It follows
//     its body when it has one and stays where its object is otherwise.
// Moving, turning or scaling an object (directly or through a parent) keeps its colliders in
// step with the world at once; a ray cast right after the move sees the new place. Changing a
// collider's own fields (center, size, radius, height, direction, mesh, isTrigger) while it is in
// a world needs refresh() before the world sees it.
//
// A collider or body that joins while the frame loop hands over completions (at the start of a
// frame, when an asset catalogue makes its instances at their templates' poses) sits out that
// frame's steps: its maker places it later in the frame, and it meets what is there from the next
// frame on. Ray casts see it from then on too.
//
// Round shapes are simulated at their object's largest scale (a sphere scaled (2, 1, 1) collides as
// a sphere of radius 2 * radius); ray casts hit the exact shape the scaling makes (an ellipsoid).
//
// Stepping: every fixed step of the frame loop (Time::kFixedDeltaTime of scaled time) runs the
// components' fixedUpdate, then one simulation step, then the contact events of that step. After a
// frame's fixed steps, each interpolated body's object shows its pose between its last two steps,
// so motion looks smooth at any frame rate; RigidBody::position() keeps the simulated pose.
//
// Contact events, delivered after each fixed step to the enabled components of both sides (on the
// collider's object and, when different, its body's object):
//   onCollisionEnter / onCollisionExit  two solid colliders start or stop touching, at least one
//                                       of them on a non-kinematic body
//   onTriggerEnter / onTriggerExit      a collider starts or stops overlapping a trigger, at least
//                                       one of them on a body (a static trigger sees kinematic
//                                       bodies too)
// Each pair enters once and exits once. A pair whose collider is disabled or destroyed ends
// without an exit. A step's enters come before its exits, pair by pair in the order the sides
// joined the world, the side that joined first hearing first.
//
// Threads: frame-loop thread only. Ownership: the screen owns its world; colliders and bodies hold
// only an opaque link to their entry, which the world drops when they leave it. A collider borrows
// nothing but its mesh, which it shares (immutable) with the mesh filter that shows it.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

class Scene;
class RigidBody;
struct Mesh;

namespace detail {
struct WorldState;
struct ColliderEntry;
struct BodyEntry;
}  // namespace detail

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

struct ContactPoint {
    Vec3 point{0, 0, 0};   // world, on the other's surface
    Vec3 normal{0, 1, 0};  // world, unit, pointing from the other towards this side
    float separation = 0;  // negative while the two overlap
};

// What one side of a contact learns about the other side. Valid during the call only.
struct Collision {
    Collider* collider = nullptr;    // the other side's collider
    RigidBody* rigidBody = nullptr;  // the other side's body; nullptr when it is static
    Vec3 relativeVelocity{0, 0, 0};  // the other's velocity minus this side's, at the first contact
    std::vector<ContactPoint> contacts;  // empty for an exit
    // The other collider's object, and its tag.
    GameObject& gameObject() const;
    const std::string& tag() const;
    bool compareTag(std::string_view t) const { return tag() == t; }
};

class Collider : public Component {
public:
    ~Collider() override;
    const char* typeName() const override { return "Collider"; }
    bool isTrigger = false;
    // The nearest hit of a world ray within maxDistance on this collider's exact shape, whether or
    // not it is in a world. A ray that starts inside a solid shape does not hit it.
    std::optional<RaycastHit> raycast(const Ray& worldRay, float maxDistance) const;
    // The body this collider is part of (or follows, for a trigger), or nullptr.
    RigidBody* attachedRigidBody() const;
    // Hands changed shape fields to the world (see the header comment). Nothing when not in one.
    void refresh();
    // The shape's local bounding box (before the object's transform).
    virtual void localBounds(Vec3& min, Vec3& max) const = 0;

protected:
    Collider() = default;
    Collider(const Collider& other) : Component(other), isTrigger(other.isTrigger) {}
    void onEnable() override;
    void onDisable() override;
    struct LocalHit {
        float t;      // parameter along the local ray (local direction not normalised)
        Vec3 normal;  // local, unit
    };
    // The nearest hit with 0 <= t <= maxT (maxT may be infinite) of a ray in local space.
    virtual std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction, float maxT) const = 0;
    bool inWorld() const { return entry_ != nullptr; }
    // For a collider in a world: the nearest hit on the mesh's triangles through the world's
    // triangle tree of it (t along the local ray, local normal).
    std::optional<LocalHit> raycastWorldMesh(const std::shared_ptr<const Mesh>& mesh, const Vec3& origin,
                                             const Vec3& direction, float maxT) const;

private:
    friend struct detail::WorldState;
    detail::ColliderEntry* entry_ = nullptr;  // set while the collider is in a world
};

class BoxCollider final : public Collider {
public:
    const char* typeName() const override { return "BoxCollider"; }
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};
    void localBounds(Vec3& min, Vec3& max) const override;

private:
    std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction, float maxT) const override;
};

class SphereCollider final : public Collider {
public:
    const char* typeName() const override { return "SphereCollider"; }
    Vec3 center{0, 0, 0};
    float radius = 0.5f;
    void localBounds(Vec3& min, Vec3& max) const override;

private:
    std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction, float maxT) const override;
};

class CapsuleCollider final : public Collider {
public:
    const char* typeName() const override { return "CapsuleCollider"; }
    Vec3 center{0, 0, 0};
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // axis of the capsule: 0 x, 1 y, 2 z
    void localBounds(Vec3& min, Vec3& max) const override;

private:
    std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction, float maxT) const override;
};

// A triangle mesh. Static, it collides as its triangles (hit from both sides); on a body it
// collides as the convex hull of its vertices. Ray casts always hit the triangles.
class MeshCollider final : public Collider {
public:
    const char* typeName() const override { return "MeshCollider"; }
    std::shared_ptr<const Mesh> sharedMesh;
    void localBounds(Vec3& min, Vec3& max) const override;

private:
    std::optional<LocalHit> raycastLocal(const Vec3& origin, const Vec3& direction, float maxT) const override;
};

enum class ForceMode {
    Force,           // newtons, spread over the next step (mass counts)
    Acceleration,    // metres per second squared over the next step (mass ignored)
    Impulse,         // newton seconds, at once (mass counts)
    VelocityChange,  // metres per second, at once (mass ignored)
};

enum class Interpolation {
    None,         // the object shows the pose of the last step
    Interpolate,  // the object shows the pose between the last two steps
};

// A body the simulation moves (dynamic) or that moves only where it is told (kinematic), made of
// the solid colliders on its object and below it. Its pose is its object's position and rotation
// (the object's scale shapes its colliders, not the body).
//
// Moving the object's transform while the body is in the world moves the body by the same amount
// (a teleport that keeps its velocity); movePosition and moveRotation are the moves that belong to
// the simulation. Settings and velocities set before the body joins a world are applied when it
// joins.
class RigidBody final : public Component {
public:
    RigidBody() = default;
    RigidBody(const RigidBody& other);
    ~RigidBody() override;
    const char* typeName() const override { return "RigidBody"; }

    float mass() const { return mass_; }
    void setMass(float kilograms);  // > 0
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    // Keeps the body upright: contacts, forces and angular velocity never turn it (moveRotation
    // and moving its transform still do).
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool frozen);
    // Linear and angular damping: the fraction of its speed the body loses each second, 0 to 1.
    float drag() const { return drag_; }
    void setDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);
    Interpolation interpolation() const { return interpolation_; }
    void setInterpolation(Interpolation mode);

    // World velocity in metres per second; for a kinematic body, the velocity of its last move.
    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    // Radians per second about the world axes.
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& w);
    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);

    // The simulated pose (the object may show an interpolated one).
    Vec3 position() const;
    Quat rotation() const;
    // Moves the body to the pose during the next step: a kinematic body sweeps there and pushes
    // what is in the way; a dynamic one is put there and its contacts are resolved from there.
    // Velocity is kept. The last call before a step wins.
    void movePosition(const Vec3& position);
    void moveRotation(const Quat& rotation);

    // A dynamic body at rest for a while sleeps until something touches or moves it.
    bool isSleeping() const;
    void wakeUp();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend struct detail::WorldState;
    float mass_ = 1.0f;
    bool kinematic_ = false;
    bool useGravity_ = true;
    bool freezeRotation_ = false;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    Interpolation interpolation_ = Interpolation::Interpolate;
    // Held until the body joins a world; the world's values afterwards.
    Vec3 velocity_{0, 0, 0};
    Vec3 angularVelocity_{0, 0, 0};
    detail::BodyEntry* entry_ = nullptr;  // set while the body is in a world
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static constexpr Vec3 kDefaultGravity{0, -9.81f, 0};
    // The nearest enabled collider of an active object of the screen hit by the ray within
    // maxDistance; triggers count unless hitTriggers is false. Each collider is hit at most once.
    static std::optional<RaycastHit> raycast(const Scene& scene, const Ray& ray, float maxDistance = kInfinity,
                                             bool hitTriggers = true);
    // Every hit, nearest first (equal distances in the order the colliders joined the world).
    static std::vector<RaycastHit> raycastAll(const Scene& scene, const Ray& ray, float maxDistance = kInfinity,
                                              bool hitTriggers = true);
    // The screen's gravity, in metres per second squared.
    static Vec3 gravity(const Scene& scene);
    static void setGravity(Scene& scene, const Vec3& gravity);
};

}  // namespace engine
