#pragma once
// Cars on Bullet's raycast vehicle used directly, for vehicle_bench to hold our wheel colliders
// against: the same body (1000 kg box 2 x 0.5 x 4), wheels (radius 0.35, suspension 0.3, spring
// 35000, damper 4500, grip 2) and ground (a static box, top at y = 0) as the engine's car. Bullet's
// headers stay in raw_bullet_cars.cpp.
#include <memory>

namespace bench {

// Where car i stands: side by side along x, 6 apart, facing +z, its body 1 above the ground.
inline float carX(int i) { return 6.0f * static_cast<float>(i); }
constexpr float kCarMotorTorque = 300;  // newton metres on every wheel
constexpr float kCarWheelRadius = 0.35f;

class RawBulletCars {
public:
    explicit RawBulletCars(int cars);
    ~RawBulletCars();
    // The motor on every wheel, one step of 0.02 s, then every body's and wheel's pose read back.
    void step();
    // Sum of the cars' z, so the work cannot be optimised away and runs can be compared.
    float distanceSum() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench
