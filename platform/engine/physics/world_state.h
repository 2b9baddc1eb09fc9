#pragma once
// Inside the physics world: the Bullet objects and the entries that tie them to colliders and
// bodies. Included only by the sources of platform/engine/physics/.
//
// Every Bullet collision object's user pointer names an ObjectEntry: a standalone collider (a
// static collider, or any trigger, as a ghost object) or a body (a btRigidBody whose shape is made
// of the solid colliders attached to it). Entries are owned by WorldState and found again by
// their sequence number, which also orders everything that must come out the same on every run
// (events, hits at equal distances).
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/physics/bullet_shapes.h"

namespace engine {

class Scene;

namespace detail {

struct BodyEntry;
struct WheelLink;

// Bullet's raycast vehicle on one body, its wheels in joining order (world_wheels.cpp).
struct VehicleEntry {
    BodyEntry* body = nullptr;
    std::unique_ptr<btVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    std::vector<WheelLink*> wheels;
};

struct ObjectEntry {
    enum class Kind { Collider, Body };
    Kind kind;
    uint64_t seq;
    GameObject* object;  // the collider's or the body's object
    // Whether the components on the object (and its body's object) listen for contacts, as of
    // the listener epoch noted beside it.
    bool listens = false;
    uint64_t listenEpoch = 0;
    // Held out of the simulation until WorldState::posedFrames reaches this (see WorldState::held).
    uint64_t heldUntil = 0;
};

struct ColliderEntry : ObjectEntry {
    Collider* collider = nullptr;
    BodyEntry* body = nullptr;  // the body it is part of (solid) or follows (trigger)
    BuiltShape shape;           // as last built; empty until resolved
    Vec3 shapeScale{0, 0, 0};   // the object's scale the shape was built for
    ShapeUse shapeUse = ShapeUse::Static;
    bool shapeStale = true;     // rebuild the shape at the next resolve
    // Set for a trigger and for a collider that belongs to no body: its own object in the world.
    std::unique_ptr<btCollisionObject> standalone;
    int group = 0;
    int mask = 0;
    btTransform relative = btTransform::getIdentity();  // pose relative to its body, when it has one
    bool queued = false;        // in WorldState::dirtyColliders
    bool removed = false;       // left the world while queued: kept in removedQueued until the flush
};

struct BodyEntry : ObjectEntry {
    RigidBody* body = nullptr;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCollisionShape> compound;  // when the parts do not make a single shape
    std::vector<ColliderEntry*> parts;           // solid colliders, in the shape's child order
    std::vector<ColliderEntry*> ghosts;          // triggers that follow it
    btTransform previous = btTransform::getIdentity();  // pose before the last step
    btTransform current = btTransform::getIdentity();   // pose after the last step
    Vec3 shownPosition{0, 0, 0};  // what its object was last given
    Quat shownRotation{1, 0, 0, 0};
    bool hasMovePosition = false;
    bool hasMoveRotation = false;
    Vec3 movePosition{0, 0, 0};
    Quat moveRotation{1, 0, 0, 0};
    bool rebuild = true;      // its shape or settings changed
    bool moved = false;       // its object was moved by someone else than the world
    bool checkScale = false;  // its object's scale may have changed: check the parts' shapes
    bool inWorld = false;
    bool queued = false;      // in WorldState::dirtyBodies
    uint64_t boundsStep = 0;  // the step its broadphase bounds cover both poses of (0: none)
};

// A pair of world objects that touch (or overlap, for triggers), keyed by their sequence numbers.
struct PairState {
    bool trigger = false;
    // The colliders of each side (lower sequence number first) when the pair began, for its exit.
    Handle<Collider> first;
    Handle<Collider> second;
    bool seen = false;  // touched in this step
};

// The world and everything in it. The logic lives here (split over this folder's sources);
// PhysicsWorld forwards to it.
struct WorldState {
    explicit WorldState(Scene& s);
    ~WorldState();
    WorldState(const WorldState&) = delete;
    WorldState& operator=(const WorldState&) = delete;

    // ---- joining and leaving (physics_world.cpp) ----
    void add(Collider& c);
    void remove(Collider& c);
    void add(RigidBody& r);
    void remove(RigidBody& r);
    void transformChanged(GameObject& g);
    // Applies every recorded change: which body each collider belongs to, shapes, poses, bodies'
    // shapes and settings, moves by others. Before every step and query.
    void flush();

    // ---- stepping (physics_world.cpp) ----
    void step(float dt);
    void showPoses(float stepFraction);

    // ---- contacts (world_contacts.cpp) ----
    // After a step: the pairs that began and ended, delivered to their components.
    void reportContacts();

    // ---- wheels (world_wheels.cpp) ----
    void addWheel(WheelLink& w);
    void removeWheel(WheelLink& w);
    // Before a step: (re)builds the vehicles when wheels or bodies came or went, and hands each
    // wheel's commands to Bullet. After it: each wheel's pose and turn.
    void prepareWheels(float dt);
    void readWheels(float dt);
    // A body is leaving: its vehicle goes first (Bullet's vehicle points at the body).
    void dropVehicleOf(BodyEntry& b);
    // Puts the wheel on its body's vehicle (made when it is the first); false while it has no
    // dynamic body in the world.
    bool attachWheel(WheelLink& w);

    // ---- queries (world_raycast.cpp) ----
    void raycastAll(const Ray& ray, float maxDistance, bool hitTriggers, std::vector<RaycastHit>& out);
    bool raycastMesh(const std::shared_ptr<const Mesh>& mesh, const Vec3& o, const Vec3& d, float maxT, float& t,
                     Vec3& normal);

    // ---- helpers ----
    static ColliderEntry*& link(Collider& c) { return c.entry_; }
    static BodyEntry*& link(RigidBody& r) { return r.entry_; }
    static BodyEntry* link(const RigidBody& r) { return r.entry_; }
    static ColliderEntry* link(const Collider& c) { return c.entry_; }
    static Vec3 heldVelocity(const RigidBody& r) { return r.velocity_; }
    static Vec3 heldAngularVelocity(const RigidBody& r) { return r.angularVelocity_; }
    static uint32_t& physicsCount(GameObject& g) { return g.physicsCount_; }
    static uint32_t physicsCount(const GameObject& g) { return g.physicsCount_; }
    static uint32_t& bodyCount(GameObject& g) { return g.physicsBodies_; }
    static uint32_t bodyCount(const GameObject& g) { return g.physicsBodies_; }
    static GameObject* parentOf(const GameObject& g) { return g.parent_; }
    // The nearest body on the object or above it, or nullptr.
    BodyEntry* bodyFor(GameObject& g) const;
    void resolve(ColliderEntry& e);
    void detachFromBody(ColliderEntry& e);
    void dropStandalone(ColliderEntry& e);
    void placeStandalone(ColliderEntry& e);
    void updateBounds(ColliderEntry& e);
    void rebuildBody(BodyEntry& b);
    // Resolves a flush's colliders; a large batch joins the broadphase with its pair search
    // deferred, and its pairs are then found by one pass over the trees.
    void resolveColliders(std::vector<ColliderEntry*>& list);
    void followOthersMove(BodyEntry& b);
    void poseGhosts(BodyEntry& b);
    void show(BodyEntry& b, const btTransform& pose);
    void forgetPairs(uint64_t seq);
    bool listens(ObjectEntry& e);
    // Broadphase bounds of a body that hold both its last poses, and so every pose it shows.
    void boundBothPoses(BodyEntry& b);

    Scene& scene;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btEmptyShape emptyShape;  // the shape of a body without solid colliders
    MeshShapeCache meshes;
    Vec3 gravity = Physics::kDefaultGravity;

    uint64_t nextSeq = 1;
    std::unordered_map<uint64_t, std::unique_ptr<ColliderEntry>> colliders;
    std::map<uint64_t, std::unique_ptr<BodyEntry>> bodies;  // in joining order
    // transformChanged's walk, kept between calls so a moving object allocates nothing (it is
    // called for every transform change; nothing it calls comes back into it).
    std::vector<BodyEntry*> movedBodiesScratch;
    std::vector<GameObject*> movedObjectsScratch;
    // Colliders to resolve at the next flush. Held by address, not looked up: an entry that leaves
    // the world while queued moves to removedQueued and is freed when the flush is over.
    std::vector<ColliderEntry*> dirtyColliders;
    std::vector<std::unique_ptr<ColliderEntry>> removedQueued;
    std::vector<uint64_t> dirtyBodies;
    std::map<std::pair<uint64_t, uint64_t>, PairState> pairs;
    // Shapes that a body's shape may still point at; freed once the bodies are rebuilt.
    std::vector<std::unique_ptr<btCollisionShape>> retired;
    uint64_t listenEpoch = 1;
    uint64_t steps = 1;  // steps taken, from 1
    uint64_t simulatedSteps = 0;  // of those, the ones Bullet simulated (a body was in the world)
    // Frames whose poses have been shown (the physics part of each frame is over then).
    uint64_t posedFrames = 1;
    // What joined while the frame loop handed completions over, at the start of a frame: an asset
    // catalogue's instance, at its template's pose until its maker places it later in the frame.
    // It stays out of the world until that frame's steps are over, so it never touches or is
    // touched by what is where its template stands.
    std::vector<uint64_t> held;
    bool isHeld(const ObjectEntry& e) const { return e.heldUntil > posedFrames; }
    void holdIfHandedOver(ObjectEntry& e);
    bool writingPoses = false;  // the world moves transforms: not a move by anyone else
    // Wheels in joining order, and the vehicles made of them (one per body with wheels).
    std::vector<WheelLink*> wheels;
    std::vector<std::unique_ptr<VehicleEntry>> vehicles;
    bool wheelsChanged = false;
    std::vector<WheelLink*> pendingWheels;  // not on a vehicle yet: tried again every step
    uint64_t nextWheelSeq = 1;

    ColliderEntry* findCollider(uint64_t seq) {
        auto it = colliders.find(seq);
        return it == colliders.end() ? nullptr : it->second.get();
    }
    BodyEntry* findBody(uint64_t seq) {
        auto it = bodies.find(seq);
        return it == bodies.end() ? nullptr : it->second.get();
    }
    void queue(ColliderEntry& e) {
        if (!e.queued) {
            e.queued = true;
            dirtyColliders.push_back(&e);
        }
    }
    void queue(BodyEntry& b) {
        if (!b.queued) {
            b.queued = true;
            dirtyBodies.push_back(b.seq);
        }
    }
};

// Conversions between the engine's math and Bullet's.
inline btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 fromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion toBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat fromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

}  // namespace detail
}  // namespace engine
