#pragma once
// The physics world of one screen: the engine's side of it. The Scene owns it and drives it from
// the frame loop; colliders and bodies join and leave it as they are switched on and off; the
// transforms report moves to it. Bullet stays behind Impl (world_state.h, included only by this
// folder's sources).
//
// Changes (joins, leaves, moves) are recorded at once and applied lazily, in one pass, before the
// next step or query: a hundred moves of one object between two ray casts cost one update.
//
// Threads: frame-loop thread only. Lifetime: made by Scene::physics() on first use and destroyed
// with the screen, after every collider and body has left.
#include <memory>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

class Scene;
class GameObject;
class Collider;
class RigidBody;
struct Ray;
struct RaycastHit;
struct Mesh;

namespace detail {

struct WorldState;
struct WheelLink;

class PhysicsWorld {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // From Collider and RigidBody, as they are switched on and off (and refreshed).
    void add(Collider& collider);
    void remove(Collider& collider);
    void refresh(Collider& collider);
    void add(RigidBody& body);
    void remove(RigidBody& body);
    // The body's settings (mass, kinematic, gravity, rotation lock, damping) changed.
    void settingsChanged(RigidBody& body);
    // The object moved, turned, was scaled or changed parent: so did everything below it.
    void transformChanged(GameObject& object);
    // A component that listens for contacts joined the screen.
    void contactListenersChanged();
    // Wheels (wheel_link.h): from the wheel collider, as it is switched on and off.
    void addWheel(WheelLink& wheel);
    void removeWheel(WheelLink& wheel);

    // One simulation step of dt seconds, then its contact events.
    void step(float dt);
    // Shows each body's pose at stepFraction between its last two steps (see Interpolation).
    void showPoses(float stepFraction);
    // Steps Bullet has simulated: a step without a body in the world has nothing to simulate.
    uint64_t simulatedSteps() const;

    // Every collider hit within maxDistance, nearest first, each collider once.
    void raycastAll(const Ray& ray, float maxDistance, bool hitTriggers, std::vector<RaycastHit>& out);
    // The nearest hit with 0 <= t <= maxT of a local ray (origin o, direction d) on the mesh's
    // triangles, through the mesh's triangle tree: t along d and the local normal.
    bool raycastMesh(const std::shared_ptr<const Mesh>& mesh, const Vec3& o, const Vec3& d, float maxT, float& t,
                     Vec3& normal);

    Vec3 gravity() const;
    void setGravity(const Vec3& g);

    // For RigidBody: what the body's methods read and change.
    Vec3 velocity(const RigidBody& body) const;
    void setVelocity(RigidBody& body, const Vec3& v);
    Vec3 angularVelocity(const RigidBody& body) const;
    void setAngularVelocity(RigidBody& body, const Vec3& w);
    void addForce(RigidBody& body, const Vec3& force, int mode);
    Vec3 position(const RigidBody& body) const;
    Quat rotation(const RigidBody& body) const;
    void movePosition(RigidBody& body, const Vec3& p);
    void moveRotation(RigidBody& body, const Quat& q);
    bool isSleeping(const RigidBody& body) const;
    void wakeUp(RigidBody& body);
    RigidBody* attachedBody(const Collider& collider);

private:
    std::unique_ptr<WorldState> state_;
};

}  // namespace detail
}  // namespace engine
