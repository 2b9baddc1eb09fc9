#pragma once
// The falling-boxes scene built directly on Bullet, for physics_bench to hold our engine against.
// Bullet's headers stay in raw_bullet_scene.cpp.
#include <memory>
#include <vector>

namespace bench {

struct BoxPlacement {
    float x, y, z;
};

// The places of the falling boxes: columns on a grid, each box a little off the one below.
std::vector<BoxPlacement> fallingBoxes(int count);

// A Bullet world as a game would make it: the default configuration, a dynamic-tree broadphase,
// the sequential impulse solver; a static ground box (20 x 1 x 20, top at y = 0) and a unit cube of
// mass 1 at each placement.
class RawBulletScene {
public:
    explicit RawBulletScene(const std::vector<BoxPlacement>& boxes);
    ~RawBulletScene();
    // One step of 0.02 s, then every box's pose read back (as a game hands them to its objects).
    void step();
    // Sum of the boxes' heights, so the work cannot be optimised away and runs can be compared.
    float heightSum() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench
