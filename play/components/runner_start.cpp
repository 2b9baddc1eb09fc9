#include "play/components/runner_start.h"

#include <algorithm>
#include <limits>

namespace play {

namespace {

// The world box around a collider's local box, through its object's transform.
void worldBox(const engine::Collider& c, engine::Vec3& lo, engine::Vec3& hi) {
    engine::Vec3 a, b;
    c.localBounds(a, b);
    const engine::Transform& t = c.gameObject().transform();
    lo = engine::Vec3(std::numeric_limits<float>::max());
    hi = engine::Vec3(std::numeric_limits<float>::lowest());
    for (int i = 0; i < 8; ++i) {
        const engine::Vec3 corner{(i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z};
        const engine::Vec3 w = t.transformPoint(corner);
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
}

}  // namespace

engine::Vec3 runnerStart(const engine::Scene& scene, float runUp) {
    float nearest = std::numeric_limits<float>::max();
    for (engine::GameObject* root : scene.rootObjects()) {
        if (!root->activeInHierarchy() || root->compareTag("Player")) continue;
        for (const engine::Collider* c : root->getComponentsInChildren<engine::Collider>()) {
            if (c->isTrigger || !c->enabled()) continue;
            engine::Vec3 lo, hi;
            worldBox(*c, lo, hi);
            if (hi.y <= kStepHeight || hi.x <= -kLaneReach || lo.x >= kLaneReach) continue;
            nearest = std::min(nearest, lo.z);
        }
    }
    const float z = nearest == std::numeric_limits<float>::max() ? kDefaultStartZ
                                                                 : std::min(kDefaultStartZ, nearest - runUp);
    return {0, 0, z};
}

}  // namespace play
