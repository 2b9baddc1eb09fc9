#include "platform/engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/engine/frame_loop.h"
#include "platform/engine/physics/world_state.h"
#include "platform/engine/scene.h"

namespace engine::detail {

namespace {

// Collision groups: a pair is looked at only when each side's group is in the other's mask.
// Static things never meet each other, kinematic bodies meet only dynamic bodies and triggers.
enum Group : int {
    kDynamic = 1 << 0,
    kStatic = 1 << 1,
    kKinematic = 1 << 2,
    kStaticTrigger = 1 << 3,
    kMovingTrigger = 1 << 4,  // a trigger that follows a body
    kEverything = kDynamic | kStatic | kKinematic | kStaticTrigger | kMovingTrigger,
};

// Both masks must agree, so one side can veto a pair. A dynamic body accepts everything, yet two
// statics never pair because kStatic is missing from the static mask, and a static meets no
// kinematic body for the same reason.
int maskOf(int group) {
    switch (group) {
        case kStatic: return kDynamic | kMovingTrigger;
        case kStaticTrigger: return kDynamic | kKinematic | kMovingTrigger;
        case kKinematic: return kDynamic | kStaticTrigger | kMovingTrigger;
        default: return kEverything;
    }
}

btTransform poseOf(const GameObject& g) {
    const Vec3 p = g.transform().position();
    const Quat q = g.transform().rotation();
    return btTransform(toBt(q), toBt(p));
}

// Where a collider's shape sits: its center, turned as its object.
btTransform shapePoseOf(const GameObject& g, const Vec3& center) {
    return btTransform(toBt(g.transform().rotation()), toBt(g.transform().transformPoint(center)));
}

// A fixed shuffle of sequence numbers. Bullet's broadphase trees grow one leaf at a time, each
// next to the leaf nearest it: fed a level's pieces in the order they were laid out (a track, a
// row of houses) they grow into a list, and every further insertion walks all of it. In shuffled
// order they stay shallow. The shuffle depends on nothing but the numbers, so runs repeat.
uint64_t shuffled(uint64_t seq) {
    // The arithmetic wraps on purpose. Adding a constant, xoring with a right shift and
    // multiplying by an odd number can each be undone, so two different sequence numbers never
    // share a key and the sorted order has no ties.
    uint64_t z = seq + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void inJoiningShuffle(std::vector<uint64_t>& seqs) {
    std::sort(seqs.begin(), seqs.end(), [](uint64_t a, uint64_t b) { return shuffled(a) < shuffled(b); });
}

// The same order for entries, each key computed once.
void inJoiningShuffle(std::vector<ColliderEntry*>& entries) {
    std::vector<std::pair<uint64_t, ColliderEntry*>> keyed;
    keyed.reserve(entries.size());
    for (ColliderEntry* e : entries) keyed.emplace_back(shuffled(e->seq), e);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) entries[i] = keyed[i].second;
}

// From this many colliders on, a flush adds them to the broadphase as one batch. Smaller changes
// (a game's moves, a few pieces placed) keep Bullet's own pair search at every insertion.
constexpr size_t kBroadphaseBatch = 256;
// A batch's new colliders join the moving tree this many neighbours at a time (see
// resolveColliders): a tree of this size stays in the cache while it grows.
constexpr size_t kTreeWindow = 256;

// Spreads the low 21 bits of v to every third bit.
uint64_t spreadBits(uint64_t v) {
    v &= 0x1fffffull;
    v = (v | (v << 32)) & 0x1f00000000ffffull;
    v = (v | (v << 16)) & 0x1f0000ff0000ffull;
    v = (v | (v << 8)) & 0x100f00f00f00f00full;
    v = (v | (v << 4)) & 0x10c30c30c30c30c3ull;
    v = (v | (v << 2)) & 0x1249249249249249ull;
    return v;
}

// Entries along a space-filling curve through their objects' places (ties by sequence number, so
// runs repeat): neighbours in the list are neighbours in the level.
void inPlaceOrder(std::vector<ColliderEntry*>& entries) {
    if (entries.empty()) return;
    std::vector<Vec3> places;
    places.reserve(entries.size());
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (ColliderEntry* e : entries) {
        places.push_back(e->object->transform().position());
        lo = glm::min(lo, places.back());
        hi = glm::max(hi, places.back());
    }
    const Vec3 extent = glm::max(hi - lo, Vec3(1e-6f));
    const float cells = static_cast<float>((1u << 21) - 1);
    std::vector<std::pair<uint64_t, ColliderEntry*>> keyed;
    keyed.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Vec3 q = glm::clamp((places[i] - lo) / extent, Vec3(0.0f), Vec3(1.0f)) * cells;
        const uint64_t key = spreadBits(static_cast<uint64_t>(q.x)) |
                             (spreadBits(static_cast<uint64_t>(q.y)) << 1) |
                             (spreadBits(static_cast<uint64_t>(q.z)) << 2);
        keyed.emplace_back(key, entries[i]);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->seq < b.second->seq;
    });
    for (size_t i = 0; i < keyed.size(); ++i) entries[i] = keyed[i].second;
}

// Joins trees of one broadphase set under new inner nodes, neighbours first, and returns the
// root (nullptr for none). The nodes are allocated as the tree allocates its own, which frees
// them when it lets them go.
btDbvtNode* joinTrees(std::vector<btDbvtNode*>& roots) {
    while (roots.size() > 1) {
        size_t kept = 0;
        for (size_t i = 0; i + 1 < roots.size(); i += 2) {
            auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
            node->parent = nullptr;
            node->childs[0] = roots[i];
            node->childs[1] = roots[i + 1];
            roots[i]->parent = node;
            roots[i + 1]->parent = node;
            Merge(roots[i]->volume, roots[i + 1]->volume, node->volume);
            roots[kept++] = node;
        }
        if (roots.size() % 2 == 1) roots[kept++] = roots.back();
        roots.resize(kept);
    }
    return roots.empty() ? nullptr : roots.front();
}

// Adds every overlapping pair a tree walk reports to the pair cache (which keeps each pair once
// and applies the collision groups), as Bullet's own broadphase does for one proxy.
struct AddOverlappingPairs final : btDbvt::ICollide {
    explicit AddOverlappingPairs(btDbvtBroadphase& b) : broadphase(b) {}
    void Process(const btDbvtNode* a, const btDbvtNode* b) override {
        if (a == b) return;
        broadphase.m_paircache->addOverlappingPair(static_cast<btBroadphaseProxy*>(a->data),
                                                   static_cast<btBroadphaseProxy*>(b->data));
        ++broadphase.m_newpairs;
    }
    btDbvtBroadphase& broadphase;
};

// A rotation and its negated quaternion are the same turn, hence the absolute value of w. The
// squared length limit 1e-12 allows an offset of just under 1e-6.
bool nearlyIdentity(const btTransform& t) {
    const btQuaternion q = t.getRotation();
    return t.getOrigin().length2() < 1e-12f && std::abs(std::abs(q.w()) - 1.0f) < 1e-7f;
}

template <class T>
void eraseValue(std::vector<T*>& v, T* x) {
    // The remaining elements keep their order, which the parts and ghosts lists rely on, and a
    // value that is not in the list changes nothing.
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

}  // namespace

// ---- WorldState: joining and leaving ----

WorldState::WorldState(Scene& s) : scene(s) {
    world.setGravity(toBt(gravity));
    // Static objects keep their bounds until they move; only moving ones are refitted each step.
    world.setForceUpdateAllAabbs(false);
}

WorldState::~WorldState() {
    // Everything should have left with its screen; take out what is left before the shapes go.
    for (auto& v : vehicles) world.removeAction(v->vehicle.get());
    vehicles.clear();
    for (auto& [seq, e] : colliders)
        if (e->standalone) world.removeCollisionObject(e->standalone.get());
    for (auto& [seq, b] : bodies)
        if (b->inWorld) world.removeRigidBody(b->rb.get());
    bodies.clear();
    colliders.clear();
    retired.clear();
}

void WorldState::add(Collider& c) {
    // A collider that is already linked is left as it is, so joining twice is harmless.
    if (link(c)) return;
    auto e = std::make_unique<ColliderEntry>();
    e->kind = ObjectEntry::Kind::Collider;
    e->seq = nextSeq++;
    e->object = &c.gameObject();
    e->collider = &c;
    link(c) = e.get();
    ++physicsCount(*e->object);
    // Nothing is built yet: the queue makes the next flush resolve the collider, which is when its
    // body, shape and place in the world are settled.
    queue(*e);
    holdIfHandedOver(*e);
    colliders.emplace(e->seq, std::move(e));
    ++listenEpoch;
}

void WorldState::holdIfHandedOver(ObjectEntry& e) {
    if (!scene.engine().handingOver()) return;
    // The counter posedFrames rises once per showPoses(), so the hold is measured in shown frames
    // and not in steps. The list stores sequence numbers, so an entry that leaves while held is
    // simply not found later.
    e.heldUntil = posedFrames + 1;
    held.push_back(e.seq);
}

void WorldState::dropStandalone(ColliderEntry& e) {
    if (!e.standalone) return;
    // The body must not keep the address of an object about to be freed among those it ignores.
    if (e.body) e.body->rb->setIgnoreCollisionCheck(e.standalone.get(), false);
    world.removeCollisionObject(e.standalone.get());
    e.standalone.reset();
}

void WorldState::detachFromBody(ColliderEntry& e) {
    BodyEntry* b = e.body;
    if (!b) return;
    // Losing a part changes the body's shape, so the body must be rebuilt. Losing a ghost does
    // not; there it is enough to undo the mutual ignoring below.
    if (std::find(b->parts.begin(), b->parts.end(), &e) != b->parts.end()) {
        eraseValue(b->parts, &e);
        b->rebuild = true;
        queue(*b);
    }
    eraseValue(b->ghosts, &e);
    if (e.standalone) {
        e.standalone->setIgnoreCollisionCheck(b->rb.get(), false);
        b->rb->setIgnoreCollisionCheck(e.standalone.get(), false);
    }
    e.body = nullptr;
    ++listenEpoch;
}

void WorldState::remove(Collider& c) {
    ColliderEntry* e = link(c);
    if (!e) return;
    dropStandalone(*e);
    detachFromBody(*e);
    forgetPairs(e->seq);
    --physicsCount(*e->object);
    // A body's shape may still name this one until the body is rebuilt.
    if (e->shape.shape) retired.push_back(std::move(e->shape.shape));
    link(c) = nullptr;
    auto it = colliders.find(e->seq);
    if (e->queued) {
        e->removed = true;
        removedQueued.push_back(std::move(it->second));
    }
    colliders.erase(it);
    ++listenEpoch;
}

void WorldState::add(RigidBody& r) {
    if (link(r)) return;
    auto b = std::make_unique<BodyEntry>();
    b->kind = ObjectEntry::Kind::Body;
    b->seq = nextSeq++;
    b->object = &r.gameObject();
    b->body = &r;
    const btTransform pose = poseOf(*b->object);
    // The body starts with the shared empty shape and without inertia. rebuildBody() gives it its
    // real shape, inertia, flags and group before it enters the world.
    btRigidBody::btRigidBodyConstructionInfo info(r.mass(), nullptr, &emptyShape);
    b->rb = std::make_unique<btRigidBody>(info);
    b->rb->setWorldTransform(pose);
    b->rb->setInterpolationWorldTransform(pose);
    b->rb->setUserPointer(static_cast<ObjectEntry*>(b.get()));
    b->rb->setLinearVelocity(toBt(r.velocity_));
    b->rb->setAngularVelocity(toBt(r.angularVelocity_));
    // Both poses start equal, so the first blended frame does not slide in from somewhere else.
    b->previous = b->current = pose;
    // The shown pose is what the object's transform last held. followOthersMove() measures outside
    // moves against it.
    b->shownPosition = b->object->transform().position();
    b->shownRotation = b->object->transform().rotation();
    link(r) = b.get();
    ++physicsCount(*b->object);
    ++bodyCount(*b->object);
    queue(*b);
    holdIfHandedOver(*b);
    BodyEntry* raw = b.get();
    bodies.emplace(b->seq, std::move(b));
    // The colliders below now belong to it (or to a nearer body below it).
    std::vector<GameObject*> stack{raw->object};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        // The count spares objects without physics components the scan and its casts. Colliders
        // are merely queued here; resolve() asks bodyFor() for the nearest body, so those under a
        // deeper body stay with that one.
        if (physicsCount(*g) > 0)
            for (size_t i = 0; i < g->componentCount(); ++i)
                if (auto* c = dynamic_cast<Collider*>(&g->componentAt(i)); c && link(*c)) queue(*link(*c));
        for (size_t i = 0; i < g->childCount(); ++i) stack.push_back(&g->child(i));
    }
    ++listenEpoch;
}

void WorldState::remove(RigidBody& r) {
    BodyEntry* b = link(r);
    if (!b) return;
    dropVehicleOf(*b);
    // Kept for when it joins again.
    r.velocity_ = fromBt(b->rb->getLinearVelocity());
    r.angularVelocity_ = fromBt(b->rb->getAngularVelocity());
    if (b->inWorld) world.removeRigidBody(b->rb.get());
    for (ColliderEntry* p : b->parts) {
        p->body = nullptr;
        queue(*p);
    }
    for (ColliderEntry* g : b->ghosts) {
        if (g->standalone) g->standalone->setIgnoreCollisionCheck(b->rb.get(), false);
        g->body = nullptr;
        queue(*g);
    }
    forgetPairs(b->seq);
    --physicsCount(*b->object);
    --bodyCount(*b->object);
    if (b->compound) retired.push_back(std::move(b->compound));
    link(r) = nullptr;
    bodies.erase(b->seq);
    ++listenEpoch;
}

void WorldState::forgetPairs(uint64_t seq) {
    // Pairs are keyed by two sequence numbers and the leaving entry may be on either side, so the
    // whole map is walked. Erasing returns the next iterator, which keeps the walk valid.
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->first.first == seq || it->first.second == seq) it = pairs.erase(it);
        else ++it;
    }
}

void WorldState::transformChanged(GameObject& moved) {
    // While show() writes poses the transforms report those writes here too; taking them for
    // outside moves would shift the bodies a second time.
    if (writingPoses || (colliders.empty() && bodies.empty())) return;
    // Bodies found on the way moved with everything below them: their parts keep their places on
    // them, only the bodies follow (and their scale may have changed).
    std::vector<BodyEntry*>& found = movedBodiesScratch;
    std::vector<GameObject*>& stack = movedObjectsScratch;
    found.clear();
    stack.assign(1, &moved);
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        if (physicsCount(*g) > 0) {
            // Bodies are gathered before the colliders of the same object are looked at, so a
            // collider beside its own body is already recognised as moving along with it.
            for (size_t i = 0; bodyCount(*g) > 0 && i < g->componentCount(); ++i) {
                if (auto* r = dynamic_cast<RigidBody*>(&g->componentAt(i)); r && link(*r)) {
                    BodyEntry* b = link(*r);
                    b->moved = true;
                    b->checkScale = true;
                    queue(*b);
                    found.push_back(b);
                }
            }
            for (size_t i = 0; i < g->componentCount(); ++i) {
                auto* c = dynamic_cast<Collider*>(&g->componentAt(i));
                if (!c || !link(*c)) continue;
                ColliderEntry* e = link(*c);
                // With the body on the root and a collider on its child, moving the root queues
                // just the body. Moving the child alone does not find the body, so the collider is
                // queued and its new place leads to a rebuild.
                if (e->body && std::find(found.begin(), found.end(), e->body) != found.end()) continue;
                queue(*e);
            }
        }
        // Children in reverse, so they are visited in child order (bodies before what is below them).
        for (size_t i = g->childCount(); i-- > 0;) stack.push_back(&g->child(i));
    }
}

BodyEntry* WorldState::bodyFor(GameObject& g) const {
    // An editor's screen of placed pieces holds no body: its colliders need not walk their parents.
    if (bodies.empty()) return nullptr;
    for (GameObject* o = &g; o; o = parentOf(*o)) {
        if (bodyCount(*o) == 0) continue;
        for (size_t i = 0; i < o->componentCount(); ++i)
            if (auto* r = dynamic_cast<RigidBody*>(&o->componentAt(i)); r && link(*r)) return link(*r);
    }
    return nullptr;
}

// ---- WorldState: applying changes ----

void WorldState::resolve(ColliderEntry& e) {
    // Settles three things in order: which body owns the collider, what shape it has, and whether
    // it stands in the world by itself. The order matters because the owner decides the shape's
    // use.
    Collider& c = *e.collider;
    BodyEntry* b = bodyFor(*e.object);
    const bool part = b && !c.isTrigger;
    const Vec3 scale = e.object->transform().lossyScale();
    // Bullet's triangle tree shape is meant for things that stand still, so anything under a body,
    // triggers included, gets the moving form.
    const ShapeUse use = b ? ShapeUse::Moving : ShapeUse::Static;

    // The second half catches a collider that keeps its body but changes role. If a part is turned
    // into a trigger, part is false while the list still holds it, so it is detached and inserted
    // among the ghosts.
    if (e.body != b || (b && part != (std::find(b->parts.begin(), b->parts.end(), &e) != b->parts.end()))) {
        detachFromBody(e);
        if (b) {
            e.body = b;
            auto& list = part ? b->parts : b->ghosts;
            // In joining order, so a body's shape comes out the same however its parts arrived.
            list.insert(std::upper_bound(list.begin(), list.end(), &e,
                                         [](const ColliderEntry* x, const ColliderEntry* y) { return x->seq < y->seq; }),
                        &e);
        }
        ++listenEpoch;
    }
    const bool newShape = e.shapeStale || !e.shape.shape || scale != e.shapeScale || use != e.shapeUse;
    if (newShape) {
        // The old shape is parked and not freed, because the standalone object or the body may
        // still point at it until later in this flush.
        if (e.shape.shape) retired.push_back(std::move(e.shape.shape));
        e.shape = buildShape(c, scale, use, meshes);
        e.shapeScale = scale;
        e.shapeUse = use;
        e.shapeStale = false;
    }
    if (part || isHeld(e)) {
        // A part lives in its body's shape; a held collider stays out of the broadphase, where a
        // whole level's instances at their templates' poses would all overlap one another.
        dropStandalone(e);
        if (part) {
            b->rebuild = true;  // the part's shape or its place on the body changed
            queue(*b);
        }
        return;
    }
    // Solid colliders with a body have returned above, so what gets here is a trigger, with or
    // without a body, or a solid collider without one.
    const int group = c.isTrigger ? (b ? kMovingTrigger : kStaticTrigger) : kStatic;
    const bool wasGhost = e.standalone && btGhostObject::upcast(e.standalone.get()) != nullptr;
    // A trigger needs a different Bullet class from a solid collider, and the group is given on
    // entry to the broadphase, so these changes remake the object. A plain move takes the cheaper
    // branch below.
    if (!e.standalone || newShape || group != e.group || wasGhost != c.isTrigger) {
        dropStandalone(e);
        if (c.isTrigger) e.standalone = std::make_unique<btGhostObject>();
        else e.standalone = std::make_unique<btCollisionObject>();
        btCollisionObject& o = *e.standalone;
        o.setCollisionShape(e.shape.shape.get());
        o.setUserPointer(static_cast<ObjectEntry*>(&e));
        int flags = c.isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
        flags |= b ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        o.setCollisionFlags(flags);
        e.group = group;
        e.mask = maskOf(group);
        // The pose must be set before the object is added, since Bullet computes its first bounds
        // from it.
        placeStandalone(e);
        world.addCollisionObject(&o, e.group, e.mask);
        if (b) {
            // Each object keeps its own ignore list, so the pair is entered on both sides and has
            // to be undone on both.
            o.setIgnoreCollisionCheck(b->rb.get(), true);
            b->rb->setIgnoreCollisionCheck(&o, true);
            // It moves with its body, so it must stay awake to meet what sleeps.
            o.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            // Bullet's bounds pass skips sleeping objects when forced updates are off, so a static
            // object keeps the bounds that updateBounds() writes.
            o.forceActivationState(ISLAND_SLEEPING);
        }
    } else {
        placeStandalone(e);
    }
    updateBounds(e);
}

void WorldState::placeStandalone(ColliderEntry& e) {
    const btTransform pose = shapePoseOf(*e.object, e.shape.center);
    if (e.body) {
        // The offset is taken between the transforms but applied to the simulated pose, as the two
        // can differ while a blended pose is shown. With the body shown at x 9.5 and simulated at
        // 10, a trigger shown at 10.5 has offset 1 and is placed at 11.
        e.relative = poseOf(*e.body->object).inverse() * pose;
        e.standalone->setWorldTransform(e.body->current * e.relative);
    } else {
        e.standalone->setWorldTransform(pose);
    }
    e.standalone->setInterpolationWorldTransform(e.standalone->getWorldTransform());
}

void WorldState::updateBounds(ColliderEntry& e) {
    btCollisionObject& o = *e.standalone;
    if (!o.getBroadphaseHandle()) return;
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    if (!e.body) {
        // The exact shape under the object's whole transform, which a Bullet shape cannot shear.
        Vec3 a, z;
        e.collider->localBounds(a, z);
        const Mat4 m = e.object->transform().localToWorldMatrix();
        // The three low bits of i pick a corner: i = 5 takes the upper x, the lower y and the
        // upper z. The corners can just widen the shape's own box, so the result covers both.
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner((i & 1) ? z.x : a.x, (i & 2) ? z.y : a.y, (i & 4) ? z.z : a.z);
            const btVector3 w = toBt(Vec3(m * Vec4(corner, 1.0f)));
            lo.setMin(w);
            hi.setMax(w);
        }
    }
    const btVector3 slack(0.01f, 0.01f, 0.01f);
    broadphase.setAabb(o.getBroadphaseHandle(), lo - slack, hi + slack, &dispatcher);
}

void WorldState::rebuildBody(BodyEntry& b) {
    RigidBody& r = *b.body;
    // The body leaves the world before its shape, mass and flags change, and is entered again
    // below with the group they call for.
    if (b.inWorld) {
        world.removeRigidBody(b.rb.get());
        b.inWorld = false;
    }
    // The rebuild flag stays set here, and showPoses() queues the body again once the hold ends.
    if (isHeld(b)) return;  // rebuilt when it is let in
    const btTransform pose = poseOf(*b.object);
    for (ColliderEntry* p : b.parts) p->relative = pose.inverse() * shapePoseOf(*p->object, p->shape.center);
    if (b.compound) retired.push_back(std::move(b.compound));
    btCollisionShape* shape = &emptyShape;
    // A single part that sits on the body's origin can serve as the shape directly, which saves a
    // compound around it.
    if (b.parts.size() == 1 && nearlyIdentity(b.parts[0]->relative)) {
        shape = b.parts[0]->shape.shape.get();
    } else if (!b.parts.empty()) {
        // The first argument turns on the compound's own bounds tree, used from nine parts up; the
        // second reserves room for the children.
        auto compound = std::make_unique<btCompoundShape>(b.parts.size() > 8, static_cast<int>(b.parts.size()));
        for (ColliderEntry* p : b.parts) compound->addChildShape(p->relative, p->shape.shape.get());
        shape = compound.get();
        b.compound = std::move(compound);
    }
    btRigidBody& rb = *b.rb;
    rb.setCollisionShape(shape);
    int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    int group = kDynamic;
    if (r.isKinematic()) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.forceActivationState(DISABLE_DEACTIVATION);
        group = kKinematic;
    } else {
        btVector3 inertia(0, 0, 0);
        // Bullet takes a mass of zero to mean static, so a zero or negative mass is raised to a
        // tiny positive one.
        const float mass = std::max(r.mass(), 1e-6f);
        shape->calculateLocalInertia(mass, inertia);
        rb.setMassProps(mass, inertia);
        // Bullet's ordinary state change refuses to leave DISABLE_DEACTIVATION, so a body that was
        // kinematic has to be forced out of it before it can fall asleep again.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    // This must follow setMassProps(), which marks a body of zero mass as static by itself.
    // Writing the prepared flags afterwards leaves a kinematic body kinematic only.
    rb.setCollisionFlags(flags);
    rb.setAngularFactor(r.freezeRotation() ? 0.0f : 1.0f);
    // The angular factor blocks new turning but does not stop a spin already under way.
    if (r.freezeRotation()) rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.setDamping(std::clamp(r.drag(), 0.0f, 1.0f), std::clamp(r.angularDrag(), 0.0f, 1.0f));
    rb.setFlags(r.useGravity() ? (rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (rb.getFlags() | BT_DISABLE_WORLD_GRAVITY));
    world.addRigidBody(&rb, group, maskOf(group));
    // addRigidBody gives it the world's gravity; a body without gravity has none.
    rb.setGravity(r.useGravity() ? toBt(gravity) : btVector3(0, 0, 0));
    rb.updateInertiaTensor();
    b.inWorld = true;
    b.rebuild = false;
    boundBothPoses(b);
    ++listenEpoch;
}

void WorldState::followOthersMove(BodyEntry& b) {
    b.moved = false;
    const Vec3 p = b.object->transform().position();
    const Quat q = b.object->transform().rotation();
    // Exact comparison works because show() stores what the transform returned. A change of scale
    // alone also ends here.
    if (p == b.shownPosition && q == b.shownRotation) return;
    // The same move as the object made, applied to the simulated pose: the same shift, and the
    // same turn about the body's own origin.
    const btVector3 shift = toBt(p - b.shownPosition);
    // This is the turn that takes the shown rotation to the new one. Multiplying from the left
    // applies it in world space.
    const btQuaternion turn = toBt(glm::normalize(q * glm::inverse(b.shownRotation)));
    auto apply = [&](btTransform& t) {
        t.setOrigin(t.getOrigin() + shift);
        t.setRotation((turn * t.getRotation()).normalized());
    };
    // Shifting both poses keeps a jump from being blended over the next frames. If the object is
    // shown at x 4, simulated at 5 and set to 14, the shift is 10 and the simulated pose becomes
    // 15, still one ahead.
    apply(b.current);
    apply(b.previous);
    btTransform w = b.rb->getWorldTransform();
    apply(w);
    b.rb->setWorldTransform(w);
    b.rb->setInterpolationWorldTransform(w);
    b.shownPosition = p;
    b.shownRotation = q;
    if (b.inWorld) {
        b.rb->activate(true);
        boundBothPoses(b);
    }
    poseGhosts(b);
}

void WorldState::poseGhosts(BodyEntry& b) {
    for (ColliderEntry* g : b.ghosts) {
        if (!g->standalone) continue;
        g->standalone->setWorldTransform(b.current * g->relative);
        g->standalone->setInterpolationWorldTransform(g->standalone->getWorldTransform());
        updateBounds(*g);
    }
}

void WorldState::flush() {
    for (;;) {
        if (!dirtyColliders.empty()) {
            std::vector<ColliderEntry*> list;
            list.swap(dirtyColliders);
            resolveColliders(list);
            continue;
        }
        if (dirtyBodies.empty()) break;
        std::vector<uint64_t> list;
        list.swap(dirtyBodies);
        inJoiningShuffle(list);
        // A scaled body's parts need new shapes first.
        bool partsQueued = false;
        for (uint64_t seq : list) {
            BodyEntry* b = findBody(seq);
            if (!b || !b->checkScale) continue;
            b->checkScale = false;
            for (auto* list2 : {&b->parts, &b->ghosts})
                for (ColliderEntry* p : *list2)
                    if (p->object->transform().lossyScale() != p->shapeScale) {
                        queue(*p);
                        partsQueued = true;
                    }
        }
        if (partsQueued) {
            for (uint64_t seq : list)
                if (BodyEntry* b = findBody(seq)) {
                    b->queued = false;
                    queue(*b);
                }
            continue;
        }
        for (uint64_t seq : list) {
            BodyEntry* b = findBody(seq);
            if (!b) continue;
            b->queued = false;
            if (b->rebuild) rebuildBody(*b);
            if (b->moved) followOthersMove(*b);
            else if (!b->ghosts.empty()) poseGhosts(*b);
        }
    }
    retired.clear();
    removedQueued.clear();
}

void WorldState::resolveColliders(std::vector<ColliderEntry*>& list) {
    std::erase_if(list, [](const ColliderEntry* e) { return e->removed; });
    if (list.size() < kBroadphaseBatch) {
        inJoiningShuffle(list);
        for (ColliderEntry* e : list) {
            e->queued = false;
            resolve(*e);
        }
        return;
    }
    // Deferred, an insertion or a move only updates the trees; Bullet's broadphase would then look
    // for pairs in every step, so the search is made here, once, and switched back on.
    broadphase.m_deferedcollide = true;
    btDbvt& moving = broadphase.m_sets[btDbvtBroadphase::DYNAMIC_SET];
    // Colliders already in the broadphase may leave their place in the tree: they are resolved
    // against the tree as it is, before it is set aside.
    auto fresh = std::stable_partition(list.begin(), list.end(),
                                       [](const ColliderEntry* e) { return e->standalone != nullptr; });
    std::vector<ColliderEntry*> known(list.begin(), fresh);
    inJoiningShuffle(known);
    for (ColliderEntry* e : known) {
        e->queued = false;
        resolve(*e);
    }
    // The new ones go in by place, a window of neighbours at a time, each window into a tree of
    // its own (shuffled within, so it stays shallow): an insertion walks a small tree that stays in
    // cache instead of one as large as the level. The windows' trees then join pairwise, in place
    // order, under the tree there was.
    std::vector<ColliderEntry*> added(fresh, list.end());
    inPlaceOrder(added);
    std::vector<btDbvtNode*> roots;
    if (moving.m_root) roots.push_back(moving.m_root);
    for (size_t begin = 0; begin < added.size(); begin += kTreeWindow) {
        const size_t end = std::min(added.size(), begin + kTreeWindow);
        std::vector<ColliderEntry*> window(added.begin() + static_cast<std::ptrdiff_t>(begin),
                                           added.begin() + static_cast<std::ptrdiff_t>(end));
        // Read in place order first (the order they were made in, for most levels), the window's
        // objects are in the cache when the shuffled pass below visits them.
        Vec3 warm(0.0f);
        for (ColliderEntry* e : window) warm += e->object->transform().lossyScale();
        [[maybe_unused]] volatile float kept = warm.x;
        inJoiningShuffle(window);
        moving.m_root = nullptr;
        for (ColliderEntry* e : window) {
            e->queued = false;
            resolve(*e);
        }
        if (moving.m_root) roots.push_back(moving.m_root);
    }
    moving.m_root = joinTrees(roots);
    broadphase.m_deferedcollide = false;
    // Static colliders and static triggers meet only bodies and the triggers that follow bodies:
    // without a body in the world no pair can be new, and the pass would walk the whole level.
    if (bodies.empty()) return;
    // Every proxy Bullet's search would have looked at is in the moving set (new and moved ones
    // go there): its pairs among itself and with the fixed set are all the pairs that can be new.
    AddOverlappingPairs pairsFound(broadphase);
    btDbvt& fixed = broadphase.m_sets[btDbvtBroadphase::FIXED_SET];
    moving.collideTTpersistentStack(moving.m_root, fixed.m_root, pairsFound);
    moving.collideTTpersistentStack(moving.m_root, moving.m_root, pairsFound);
}

// ---- WorldState: stepping ----

void WorldState::step(float dt) {
    flush();
    bool anyBody = false;
    for (auto& [seq, b] : bodies) {
        if (!b->inWorld) continue;
        anyBody = true;
        b->previous = b->current;
        if (b->hasMovePosition || b->hasMoveRotation) {
            btTransform t = b->rb->getWorldTransform();
            if (b->hasMovePosition) t.setOrigin(toBt(b->movePosition));
            if (b->hasMoveRotation) t.setRotation(toBt(b->moveRotation));
            b->hasMovePosition = b->hasMoveRotation = false;
            // A kinematic body keeps its pose before the move as the interpolation pose: the
            // step takes its velocity from the two, so what it meets is pushed.
            b->rb->setWorldTransform(t);
            if (!b->body->isKinematic()) b->rb->activate(true);
        }
    }
    prepareWheels(dt);
    // Without a body in the world nothing can meet (static colliders and static triggers meet only
    // bodies and the triggers that follow them), and Bullet's step would walk every static
    // collider of the level for nothing: an editor's screen of placed pieces has no body.
    if (anyBody) {
        world.stepSimulation(dt, 0, dt);
        ++simulatedSteps;
    }
    ++steps;
    readWheels(dt);
    for (auto& [seq, b] : bodies) {
        if (!b->inWorld) continue;
        b->current = b->rb->getWorldTransform();
        poseGhosts(*b);
    }
    // Fixed updates and contact handlers of this step see the stepped poses.
    writingPoses = true;
    for (auto& [seq, b] : bodies)
        if (b->inWorld) show(*b, b->current);
    writingPoses = false;
    reportContacts();
}

void WorldState::show(BodyEntry& b, const btTransform& pose) {
    const Vec3 p = fromBt(pose.getOrigin());
    const Quat q = glm::normalize(fromBt(pose.getRotation()));
    Transform& t = b.object->transform();
    if (p != b.shownPosition) t.setPosition(p);
    if (q != b.shownRotation) t.setRotation(q);
    // The pose is read back and not copied from above, because a transform under a parent may
    // return slightly different numbers. Without this, rounding would look like an outside move.
    b.shownPosition = t.position();
    b.shownRotation = t.rotation();
}

void WorldState::showPoses(float stepFraction) {
    flush();
    const float a = std::clamp(stepFraction, 0.0f, 1.0f);
    writingPoses = true;
    for (auto& [seq, b] : bodies) {
        if (!b->inWorld) continue;
        if (b->body->interpolation() == Interpolation::None) {
            show(*b, b->current);
            continue;
        }
        btTransform t;
        // With a previous x of 2, a current x of 4 and a fraction of 0.25, the object is shown at
        // 2.5. The simulated pose itself is untouched.
        t.setOrigin(b->previous.getOrigin().lerp(b->current.getOrigin(), a));
        t.setRotation(b->previous.getRotation().slerp(b->current.getRotation(), a));
        show(*b, t);
    }
    writingPoses = false;
    ++posedFrames;
    // What was held this frame joins the next frame's steps, at the place its maker gives it.
    if (!held.empty()) {
        std::vector<uint64_t> list;
        // The list is emptied first because entries still on hold are pushed back while it is
        // walked.
        list.swap(held);
        for (uint64_t seq : list) {
            if (ColliderEntry* e = findCollider(seq)) {
                if (isHeld(*e)) held.push_back(seq);
                else queue(*e);
            } else if (BodyEntry* b = findBody(seq)) {
                if (isHeld(*b)) {
                    held.push_back(seq);
                } else {
                    // The body has to be marked for a rebuild to enter the world. A collider needs
                    // no such mark, as resolve() makes a standalone object when one is missing.
                    b->rebuild = true;
                    queue(*b);
                }
            }
        }
    }
}

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld(Scene& scene) : state_(std::make_unique<WorldState>(scene)) {}
// Defined here, where WorldState is a complete type, as the unique_ptr needs that to destroy it.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::add(Collider& collider) { state_->add(collider); }
void PhysicsWorld::remove(Collider& collider) { state_->remove(collider); }

void PhysicsWorld::refresh(Collider& collider) {
    // A collider that has not joined is ignored; it gets a fresh shape when it does.
    if (ColliderEntry* e = WorldState::link(collider)) {
        e->shapeStale = true;
        state_->queue(*e);
    }
}

void PhysicsWorld::add(RigidBody& body) { state_->add(body); }
void PhysicsWorld::remove(RigidBody& body) { state_->remove(body); }

void PhysicsWorld::settingsChanged(RigidBody& body) {
    if (BodyEntry* b = WorldState::link(body)) {
        // A rebuild reapplies mass, kinematic state, gravity, rotation lock and damping together,
        // so one flag covers whichever changed.
        b->rebuild = true;
        state_->queue(*b);
    }
}

void PhysicsWorld::transformChanged(GameObject& object) { state_->transformChanged(object); }
void PhysicsWorld::contactListenersChanged() { ++state_->listenEpoch; }
void PhysicsWorld::step(float dt) { state_->step(dt); }
uint64_t PhysicsWorld::simulatedSteps() const { return state_->simulatedSteps; }
void PhysicsWorld::addWheel(WheelLink& wheel) { state_->addWheel(wheel); }
void PhysicsWorld::removeWheel(WheelLink& wheel) { state_->removeWheel(wheel); }
void PhysicsWorld::showPoses(float stepFraction) { state_->showPoses(stepFraction); }

void PhysicsWorld::raycastAll(const Ray& ray, float maxDistance, bool hitTriggers, std::vector<RaycastHit>& out) {
    state_->raycastAll(ray, maxDistance, hitTriggers, out);
}

bool PhysicsWorld::raycastMesh(const std::shared_ptr<const Mesh>& mesh, const Vec3& o, const Vec3& d, float maxT,
                               float& t, Vec3& normal) {
    return state_->raycastMesh(mesh, o, d, maxT, t, normal);
}

Vec3 PhysicsWorld::gravity() const { return state_->gravity; }

void PhysicsWorld::setGravity(const Vec3& g) {
    state_->gravity = g;
    state_->world.setGravity(toBt(g));
    // Bullet's own gravity change passes over sleeping bodies, so gravity is set here on each body
    // that uses it. Waking them lets a resting body start to fall the new way.
    for (auto& [seq, b] : state_->bodies) {
        if (!b->body->useGravity()) continue;
        b->rb->setGravity(toBt(g));
        b->rb->activate(true);
    }
}

Vec3 PhysicsWorld::velocity(const RigidBody& body) const {
    const BodyEntry* b = WorldState::link(body);
    return b ? fromBt(b->rb->getLinearVelocity()) : WorldState::heldVelocity(body);
}

void PhysicsWorld::setVelocity(RigidBody& body, const Vec3& v) {
    BodyEntry* b = WorldState::link(body);
    if (!b) return;
    b->rb->setLinearVelocity(toBt(v));
    b->rb->activate(true);
}

Vec3 PhysicsWorld::angularVelocity(const RigidBody& body) const {
    const BodyEntry* b = WorldState::link(body);
    return b ? fromBt(b->rb->getAngularVelocity()) : WorldState::heldAngularVelocity(body);
}

void PhysicsWorld::setAngularVelocity(RigidBody& body, const Vec3& w) {
    BodyEntry* b = WorldState::link(body);
    if (!b) return;
    b->rb->setAngularVelocity(body.freezeRotation() ? btVector3(0, 0, 0) : toBt(w));
    b->rb->activate(true);
}

void PhysicsWorld::addForce(RigidBody& body, const Vec3& force, int mode) {
    BodyEntry* b = WorldState::link(body);
    if (!b || body.isKinematic()) return;
    state_->flush();  // the mass must be in place
    btRigidBody& rb = *b->rb;
    const float mass = std::max(body.mass(), 1e-6f);
    // For mass 2 and a value of 10, Force accelerates by 5 and Acceleration by 10 over the next
    // step, while Impulse adds 5 to the velocity at once and VelocityChange adds 10.
    switch (static_cast<ForceMode>(mode)) {
        case ForceMode::Force: rb.applyCentralForce(toBt(force)); break;
        case ForceMode::Acceleration: rb.applyCentralForce(toBt(force * mass)); break;
        case ForceMode::Impulse: rb.setLinearVelocity(rb.getLinearVelocity() + toBt(force / mass)); break;
        case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + toBt(force)); break;
    }
    rb.activate(true);
}

Vec3 PhysicsWorld::position(const RigidBody& body) const {
    // Pending moves are applied first, so the answer includes a transform change made just before.
    // It is the simulated pose, which can be ahead of the blended one on the object.
    state_->flush();
    const BodyEntry* b = WorldState::link(body);
    return b ? fromBt(b->current.getOrigin()) : body.transform().position();
}

Quat PhysicsWorld::rotation(const RigidBody& body) const {
    state_->flush();
    const BodyEntry* b = WorldState::link(body);
    return b ? glm::normalize(fromBt(b->current.getRotation())) : body.transform().rotation();
}

void PhysicsWorld::movePosition(RigidBody& body, const Vec3& p) {
    if (BodyEntry* b = WorldState::link(body)) {
        // The target is recorded and nothing moves until the next step, which keeps the old pose
        // as the start of the motion.
        b->hasMovePosition = true;
        b->movePosition = p;
    }
}

void PhysicsWorld::moveRotation(RigidBody& body, const Quat& q) {
    if (BodyEntry* b = WorldState::link(body)) {
        b->hasMoveRotation = true;
        b->moveRotation = glm::normalize(q);
    }
}

bool PhysicsWorld::isSleeping(const RigidBody& body) const {
    const BodyEntry* b = WorldState::link(body);
    // A kinematic body reports false once rebuilt, since it is kept in DISABLE_DEACTIVATION.
    return b && b->rb->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::wakeUp(RigidBody& body) {
    if (BodyEntry* b = WorldState::link(body)) b->rb->activate(true);
}

RigidBody* PhysicsWorld::attachedBody(const Collider& collider) {
    // Ownership is settled in resolve(), so queued changes must be applied before it is read. A
    // trigger names the body it follows as well; a collider with no body gives null.
    state_->flush();
    const ColliderEntry* e = WorldState::link(collider);
    return e && e->body ? e->body->body : nullptr;
}

}  // namespace engine::detail
