/*
 * Switches a tile's obstacle variants and reports where the tile starts and ends, which the
 * generator uses to join tiles.
 */
#include "play/components/sc_platform_tile.h"

namespace {

// The sequence of a tile with seed 0 under the manual clock.
constexpr uint32_t kManualClockSeed = 54;

}  // namespace

void SC_PlatformTile::DeactivateAllObstacles() {
    for (const auto& h : obstacles)
        if (engine::GameObject* g = h.get()) g->setActive(false);
}

void SC_PlatformTile::ActivateRandomObstacle() {
    DeactivateAllObstacles();
    if (obstacles.empty()) return;
    // Seeding waits for the first pick, so a seed assigned after instantiation still counts; later
    // changes to seed have no effect.
    if (!seeded_) {
        seeded_ = true;
        uint32_t s = seed;
        if (s == 0) s = engine().isManualClock() ? kManualClockSeed : std::random_device{}();
        random_.seed(s);
    }
    // Both bounds are included, so three obstacles give 0 to 2; an empty list would wrap the upper
    // bound, hence the return above.
    std::uniform_int_distribution<size_t> pick(0, obstacles.size() - 1);
    if (engine::GameObject* g = obstacles[pick(random_)].get()) g->setActive(true);
}

engine::Vec3 SC_PlatformTile::startOffset() const {
    const engine::GameObject* g = startPoint.get();
    return g ? g->transform().localPosition() : engine::Vec3(0);
}

engine::Vec3 SC_PlatformTile::endPosition() const {
    const engine::GameObject* g = endPoint.get();
    return g ? g->transform().position() : transform().position();
}
