// Contact and trigger events: which pairs began and ended in a step, and who hears of them.
#include <algorithm>

#include "platform/engine/physics/world_state.h"

namespace engine::detail {

namespace {

// A new pair counts once its shapes are this close; an existing one lasts while Bullet keeps any
// contact point for it (points are dropped a little beyond touching), so a resting contact that
// jitters about zero neither ends nor begins again.
constexpr float kTouching = 0.001f;

bool objectListens(const GameObject& g) {
    for (size_t i = 0; i < g.componentCount(); ++i)
        if (g.componentAt(i).hookMask() & (kHookCollision | kHookTrigger)) return true;
    return false;
}

ObjectEntry* entryOf(const btCollisionObject* o) { return static_cast<ObjectEntry*>(o->getUserPointer()); }

// One side of a contact as the components see it.
struct Side {
    Handle<Collider> collider;
    Handle<RigidBody> body;
    Vec3 velocity{0, 0, 0};
    Handle<GameObject> colliderObject;
    Handle<GameObject> bodyObject;
};

Side sideOf(ObjectEntry& e, int childIndex, const btCollisionObject& o) {
    Side s;
    Collider* c = nullptr;
    if (e.kind == ObjectEntry::Kind::Collider) {
        auto& ce = static_cast<ColliderEntry&>(e);
        c = ce.collider;
        if (ce.body) s.body = Handle<RigidBody>(ce.body->body);
    } else {
        auto& be = static_cast<BodyEntry&>(e);
        s.body = Handle<RigidBody>(be.body);
        if (!be.parts.empty()) {
            const bool single = !be.compound;
            const size_t i = single || childIndex < 0 || static_cast<size_t>(childIndex) >= be.parts.size()
                                 ? 0
                                 : static_cast<size_t>(childIndex);
            c = be.parts[i]->collider;
        }
    }
    s.collider = Handle<Collider>(c);
    if (c) s.colliderObject = Handle<GameObject>(c->gameObject());
    if (RigidBody* r = s.body.get()) s.bodyObject = Handle<GameObject>(r->gameObject());
    if (const btRigidBody* rb = btRigidBody::upcast(&o)) s.velocity = fromBt(rb->getLinearVelocity());
    return s;
}

struct Event {
    std::pair<uint64_t, uint64_t> key;
    bool enter = true;
    bool trigger = false;
    Side a;  // the side with the lower sequence number
    Side b;
    std::vector<ContactPoint> onA;  // points as a sees them (on b, normals towards a)
    std::vector<ContactPoint> onB;
};

void tell(const Side& self, const Side& other, const Event& ev, const std::vector<ContactPoint>& contacts) {
    Collider* otherCollider = other.collider.get();
    if (!otherCollider) return;
    // The collider's object first, then its body's object when that is another one.
    std::vector<Handle<Component>> listeners;
    GameObject* objects[2] = {self.colliderObject.get(), self.bodyObject.get()};
    if (objects[1] == objects[0]) objects[1] = nullptr;
    for (GameObject* g : objects) {
        if (!g) continue;
        for (size_t i = 0; i < g->componentCount(); ++i) {
            Component& c = g->componentAt(i);
            if (c.hookMask() & (ev.trigger ? kHookTrigger : kHookCollision)) listeners.emplace_back(&c);
        }
    }
    for (const Handle<Component>& h : listeners) {
        Component* c = h.get();
        otherCollider = other.collider.get();
        if (!c || !otherCollider || !c->isActiveAndEnabled()) continue;
        if (ev.trigger) {
            if (ev.enter) c->onTriggerEnter(*otherCollider);
            else c->onTriggerExit(*otherCollider);
        } else {
            Collision col;
            col.collider = otherCollider;
            col.rigidBody = other.body.get();
            col.relativeVelocity = other.velocity - self.velocity;
            col.contacts = contacts;
            if (ev.enter) c->onCollisionEnter(col);
            else c->onCollisionExit(col);
        }
    }
}

}  // namespace

bool WorldState::listens(ObjectEntry& e) {
    if (e.listenEpoch == listenEpoch) return e.listens;
    bool on = objectListens(*e.object);
    if (e.kind == ObjectEntry::Kind::Collider) {
        auto& ce = static_cast<ColliderEntry&>(e);
        if (!on && ce.body) on = objectListens(*ce.body->object);
    } else {
        for (ColliderEntry* p : static_cast<BodyEntry&>(e).parts)
            if (!on) on = objectListens(*p->object);
    }
    e.listens = on;
    e.listenEpoch = listenEpoch;
    return on;
}

void WorldState::reportContacts() {
    for (auto& [key, p] : pairs) p.seen = false;
    std::vector<Event> events;
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        ObjectEntry* e0 = entryOf(m->getBody0());
        ObjectEntry* e1 = entryOf(m->getBody1());
        if (!e0 || !e1 || e0 == e1) continue;
        if (!listens(*e0) && !listens(*e1)) continue;
        const bool swap = e1->seq < e0->seq;  // a is the lower sequence number
        const auto key = swap ? std::make_pair(e1->seq, e0->seq) : std::make_pair(e0->seq, e1->seq);
        auto it = pairs.find(key);
        if (it != pairs.end()) {
            it->second.seen = true;
            continue;
        }
        float nearest = m->getContactPoint(0).getDistance();
        for (int k = 1; k < points; ++k) nearest = std::min(nearest, m->getContactPoint(k).getDistance());
        if (nearest > kTouching) continue;

        const btManifoldPoint& first = m->getContactPoint(0);
        Event ev;
        ev.key = key;
        ev.trigger = !m->getBody0()->hasContactResponse() || !m->getBody1()->hasContactResponse();
        Side s0 = sideOf(*e0, first.m_index0, *m->getBody0());
        Side s1 = sideOf(*e1, first.m_index1, *m->getBody1());
        // Bullet's normal points from body 1 towards body 0.
        std::vector<ContactPoint> on0, on1;
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            const Vec3 normal = fromBt(pt.m_normalWorldOnB);
            on0.push_back({fromBt(pt.getPositionWorldOnB()), normal, pt.getDistance()});
            on1.push_back({fromBt(pt.getPositionWorldOnA()), -normal, pt.getDistance()});
        }
        ev.a = swap ? s1 : s0;
        ev.b = swap ? s0 : s1;
        ev.onA = swap ? std::move(on1) : std::move(on0);
        ev.onB = swap ? std::move(on0) : std::move(on1);
        PairState state;
        state.trigger = ev.trigger;
        state.first = ev.a.collider;
        state.second = ev.b.collider;
        state.seen = true;
        pairs.emplace(key, state);
        events.push_back(std::move(ev));
    }
    // Pairs that no manifold touches any more have ended.
    std::vector<Event> exits;
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        Event ev;
        ev.key = it->first;
        ev.enter = false;
        ev.trigger = it->second.trigger;
        auto sideFor = [](const Handle<Collider>& h) {
            Side s;
            s.collider = h;
            if (Collider* c = h.get()) {
                s.colliderObject = Handle<GameObject>(c->gameObject());
                const ColliderEntry* e = link(*c);
                if (e && e->body) {
                    s.body = Handle<RigidBody>(e->body->body);
                    s.bodyObject = Handle<GameObject>(e->body->object);
                    s.velocity = fromBt(e->body->rb->getLinearVelocity());
                }
            }
            return s;
        };
        ev.a = sideFor(it->second.first);
        ev.b = sideFor(it->second.second);
        exits.push_back(std::move(ev));
        it = pairs.erase(it);
    }
    // Enters in pair order (the order of the manifolds is Bullet's), then exits; the pair map is
    // complete before anyone hears, so a listener's changes only count from the next step.
    std::sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.key < y.key; });
    events.insert(events.end(), std::make_move_iterator(exits.begin()), std::make_move_iterator(exits.end()));
    for (const Event& ev : events) {
        tell(ev.a, ev.b, ev, ev.onA);
        tell(ev.b, ev.a, ev, ev.onB);
    }
}

}  // namespace engine::detail
