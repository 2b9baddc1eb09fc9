#pragma once
// One tile of the endless runner's track, on the tile template: where a tile begins and ends
// (the generator lines tiles up end to start) and its obstacle variants, of which at most one is
// switched on at a time.
//
// The choice among the variants is random but repeatable: a nonzero `seed` fixes the sequence
// (the generator gives each tile one of its own); 0 takes a fixed sequence under the engine's
// manual clock and a fresh one otherwise.
//
// Calls: frame-loop thread only. Ownership: the points and obstacles are weak handles into the
// tile's own hierarchy (remapped to the copy when the template is instantiated).
#include <cstdint>
#include <random>
#include <vector>

#include "platform/engine.h"

class SC_PlatformTile : public engine::Component {
public:
    const char* typeName() const override { return "SC_PlatformTile"; }

    // Objects of the tile whose transforms mark its ends: startPoint's local position is the entry's
    // offset from the tile's origin; the next tile's startPoint goes where endPoint is.
    engine::Handle<engine::GameObject> startPoint;
    engine::Handle<engine::GameObject> endPoint;
    std::vector<engine::Handle<engine::GameObject>> obstacles;
    uint32_t seed = 0;

    // Every obstacle off, then one chosen uniformly among them on; a tile without obstacles stays
    // empty.
    void ActivateRandomObstacle();
    void DeactivateAllObstacles();

    // The local position of startPoint (the origin when it is missing).
    engine::Vec3 startOffset() const;
    // The world position of endPoint (the tile's own position when it is missing).
    engine::Vec3 endPosition() const;

private:
    std::minstd_rand random_;
    bool seeded_ = false;
};
