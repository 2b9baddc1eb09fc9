#include "play/components/runner_start.h"

#include <limits>
#include <vector>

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
    struct Span {
        float lo, hi;  // along z
    };
    std::vector<Span> blocking;
    for (engine::GameObject* root : scene.rootObjects()) {
        if (!root->activeInHierarchy() || root->compareTag("Player")) continue;
        for (const engine::Collider* c : root->getComponentsInChildren<engine::Collider>()) {
            if (c->isTrigger || !c->enabled()) continue;
            engine::Vec3 lo, hi;
            worldBox(*c, lo, hi);
            if (hi.y <= kStepHeight || hi.x <= -kLaneReach || lo.x >= kLaneReach) continue;
            blocking.push_back({lo.z, hi.z});
        }
    }
    // A start is clear when nothing blocks the lanes from just behind the runner to the end of its
    // run-up. The candidates: the default and a run-up before each blocking thing.
    const auto clear = [&](float z) {
        for (const Span& b : blocking)
            if (b.lo < z + runUp && b.hi > z - kRunnerBack) return false;
        return true;
    };
    std::vector<float> candidates{kDefaultStartZ};
    for (const Span& b : blocking) candidates.push_back(b.lo - runUp);
    // The clear one furthest along, up to the default: past it the track's own blocks come too
    // soon for a run-up. The one before the nearest blocking thing is always clear.
    float best = std::numeric_limits<float>::lowest();
    for (float z : candidates)
        if (z <= kDefaultStartZ && z > best && clear(z)) best = z;
    return {0, 0, best == std::numeric_limits<float>::lowest() ? kDefaultStartZ : best};
}

}  // namespace play
