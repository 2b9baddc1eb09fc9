// Ray casts: Bullet's broadphase finds the objects whose bounds the ray crosses; each collider
// there is then hit on its exact shape (boxes, spheres and capsules in closed form, triangle
// meshes through their triangle trees), once, however many of its triangles the ray crosses.
// Bullet's own convex ray tests stop a few thousandths short of the surface, which the editor's
// placement would show.
#include <algorithm>
#include <cmath>

#include "platform/engine/physics/world_state.h"

namespace engine::detail {

namespace {

struct Candidate {
    RaycastHit hit;
    uint64_t seq;
};

class BroadphaseRay final : public btBroadphaseRayCallback {
public:
    BroadphaseRay(const Ray& ray, float length, float maxDistance, bool hitTriggers, std::vector<Candidate>& out)
        : ray_(ray), maxDistance_(maxDistance), hitTriggers_(hitTriggers), out_(out) {
        for (int i = 0; i < 3; ++i) {
            const float d = ray.direction[i];
            m_rayDirectionInverse[i] = d == 0.0f ? BT_LARGE_FLOAT : 1.0f / d;
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        m_lambda_max = length;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* entry = static_cast<ObjectEntry*>(object->getUserPointer());
        if (!entry) return true;
        if (entry->kind == ObjectEntry::Kind::Collider) {
            auto* e = static_cast<ColliderEntry*>(entry);
            test(*e);
        } else {
            for (ColliderEntry* part : static_cast<BodyEntry*>(entry)->parts) test(*part);
        }
        return true;
    }

private:
    void test(const ColliderEntry& e) {
        const Collider& c = *e.collider;
        if (c.isTrigger && !hitTriggers_) return;
        if (auto hit = c.raycast(ray_, maxDistance_)) out_.push_back({*hit, e.seq});
    }

    Ray ray_;
    float maxDistance_;
    bool hitTriggers_;
    std::vector<Candidate>& out_;
};

}  // namespace

void WorldState::boundBothPoses(BodyEntry& b) {
    b.boundsStep = steps;
    if (!b.inWorld || !b.rb->getBroadphaseHandle()) return;
    const btCollisionShape& shape = *b.rb->getCollisionShape();
    btVector3 lo, hi, lo2, hi2;
    shape.getAabb(b.current, lo, hi);
    shape.getAabb(b.previous, lo2, hi2);
    lo.setMin(lo2);
    hi.setMax(hi2);
    const btVector3 slack(0.01f, 0.01f, 0.01f);
    broadphase.setAabb(b.rb->getBroadphaseHandle(), lo - slack, hi + slack, &dispatcher);
}

void WorldState::raycastAll(const Ray& ray, float maxDistance, bool hitTriggers, std::vector<RaycastHit>& out) {
    flush();
    if (colliders.empty()) return;
    // Bullet bounds a body where it was when the step began; it shows somewhere between its last
    // two poses. Once per step, and only when something asks.
    for (auto& [seq, b] : bodies)
        if (b->boundsStep != steps && !b->parts.empty()) boundBothPoses(*b);
    Ray r = ray;
    const float len = glm::length(r.direction);
    if (!(len > 0) || !(maxDistance >= 0)) return;
    r.direction /= len;

    // The broadphase needs a segment: the ray as far as it stays within the bounds of everything.
    btVector3 lo, hi;
    broadphase.getBroadphaseAabb(lo, hi);
    float t0 = 0;
    float t1 = maxDistance;
    for (int i = 0; i < 3; ++i) {
        const float o = r.origin[i];
        const float d = r.direction[i];
        if (d == 0.0f) {
            if (o < lo[i] || o > hi[i]) return;
            continue;
        }
        float a = (lo[i] - o) / d;
        float b = (hi[i] - o) / d;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return;
    }
    const float reach = std::min(maxDistance, t1 + 1.0f);
    const btVector3 from = toBt(r.origin);
    const btVector3 to = toBt(r.pointAt(reach));

    std::vector<Candidate> found;
    BroadphaseRay callback(r, reach, std::min(maxDistance, reach), hitTriggers, found);
    broadphase.rayTest(from, to, callback);
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.hit.distance != b.hit.distance ? a.hit.distance < b.hit.distance : a.seq < b.seq;
    });
    out.reserve(out.size() + found.size());
    for (auto& c : found) out.push_back(c.hit);
}

bool WorldState::raycastMesh(const std::shared_ptr<const Mesh>& mesh, const Vec3& o, const Vec3& d, float maxT,
                             float& t, Vec3& normal) {
    btBvhTriangleMeshShape* tree = meshes.triangles(mesh);
    if (!tree || !(maxT > 0)) return false;
    MeshHit hit{};
    if (!raycastTriangles(*tree, o, o + d * maxT, hit)) return false;
    t = hit.fraction * maxT;
    normal = hit.normal;
    return true;
}

}  // namespace engine::detail
