/*
 * Runs the four-wheel rig through real physics steps and checks what the wheels do to the body:
 * carrying, driving, braking, steering and dropping out. The fixture class settles the car first,
 * and each of its tests then sets torques and angles, runs frames and reads poses back. The last
 * test builds its own worlds instead, to compare two whole drives.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform_physics/physics_fixture.h"
#include "tests/platform_vehicle/car_rig.h"

namespace {

using namespace engine;
using vehicle_test::CarRig;

class WheelColliderTest : public ::testing::Test {
protected:
    physics_test::PhysicsFixture world;  // one frame, one physics step
    CarRig car;
    void SetUp() override {
        CarRig::ground(world.scene());
        car = CarRig::make(world.scene());
        world.frames(100);  // settle on the springs
    }
    // Motor and brake go to all four wheels, the steer angle to the front pair alone. The values
    // stay set until the next call, so a test passes 0 to release one.
    void allWheels(float motor, float brake, float steer) {
        for (auto* w : car.wheels) {
            w->setMotorTorque(motor);
            w->setBrakeTorque(brake);
        }
        car.wheels[0]->setSteerAngle(steer);
        car.wheels[1]->setSteerAngle(steer);
    }
};

TEST_F(WheelColliderTest, TheSuspensionHoldsTheBodyUpAndTheWheelsRestOnTheGround) {
    const float y = car.body->transform().position().y;
    // Wheel centre at the radius above the ground; the body some way above it.
    for (auto* w : car.wheels) {
        Vec3 p;
        Quat q;
        w->getWorldPose(p, q);
        EXPECT_TRUE(w->isGrounded());
        EXPECT_NEAR(p.y, 0.35f, 0.05f);
    }
    EXPECT_GT(y, 0.5f);
    // At rest: the body stays where it is (its velocity holds the next step's spring push).
    const Vec3 before = car.body->transform().position();
    // A single pose could be caught in mid-bounce, so the drift over 20 more frames is measured.
    world.frames(20);
    EXPECT_LT(glm::length(car.body->transform().position() - before), 0.02f);
}

TEST_F(WheelColliderTest, MotorTorqueRollsForwardWithPositiveRpmAndBrakesStopIt) {
    allWheels(400, 0, 0);
    // Without losses, 4 x 400 / 0.35 = 4571 N on 1000 kg gives about 9.1 m/s and 9.1 m after these
    // two seconds; the bounds of 5 leave room for slip.
    world.frames(100);
    const Vec3 v = car.rigidBody().velocity();
    EXPECT_GT(v.z, 5.0f);
    EXPECT_NEAR(v.x, 0, 0.2f);
    EXPECT_GT(car.body->transform().position().z, 5.0f);
    // rpm of a rolling wheel: v / (2 pi r) * 60.
    const float expected = v.z / (2 * 3.14159265f * 0.35f) * 60.0f;
    // At 9 m/s the expected value is about 246 rpm, with a tenth either way allowed for slip.
    for (auto* w : car.wheels) EXPECT_NEAR(w->rpm(), expected, expected * 0.1f);
    allWheels(0, 1500, 0);
    world.frames(200);
    // The position is taken after four seconds of braking and compared later, which shows that the
    // car is held and not merely slow.
    const Vec3 stopped = car.body->transform().position();
    world.frames(20);
    EXPECT_LT(glm::length(car.body->transform().position() - stopped), 0.02f);
}

TEST_F(WheelColliderTest, APositiveSteerAngleTurnsTowardsPlusX) {
    allWheels(600, 0, 20);
    world.frames(80);
    // An x part of 0.1 is a turn of about 6 degrees.
    const Vec3 fwd = car.body->transform().rotation() * Vec3(0, 0, 1);
    EXPECT_GT(fwd.x, 0.1f);
    EXPECT_GT(car.body->transform().position().x, 0.2f);
    Vec3 p;
    Quat q;
    car.wheels[0]->getWorldPose(p, q);
    // The cross product of two unit axles has the sine of their angle as its length, and its y
    // part is positive for a turn from +z towards +x. For 20 degrees that is 0.342, which asin
    // turns back.
    const Vec3 bodyAxle = car.body->transform().rotation() * Vec3(1, 0, 0);
    const Vec3 wheelAxle = q * Vec3(1, 0, 0);
    // The front wheel points further right than the body: by its steer angle.
    EXPECT_NEAR(glm::degrees(std::asin(glm::dot(glm::cross(bodyAxle, wheelAxle), Vec3(0, 1, 0)))), 20.0f, 1.0f);
}

TEST_F(WheelColliderTest, AWheelThatLeavesTakesNoPartAndTheOthersStillCarry) {
    // An inactive wheel must report no contact and no speed instead of its last values.
    car.wheels[3]->gameObject().setActive(false);
    world.frames(2);
    EXPECT_FALSE(car.wheels[3]->isGrounded());
    EXPECT_EQ(car.wheels[3]->rpm(), 0);
    EXPECT_TRUE(car.wheels[0]->isGrounded());
    car.wheels[3]->gameObject().setActive(true);
    world.frames(2);
    EXPECT_TRUE(car.wheels[3]->isGrounded());
}

TEST(WheelColliderRepeat, TheSameDriveTwiceEndsAtTheSamePose) {
    auto drive = [] {
        // Each drive gets a world of its own, so nothing carries over from the first to the
        // second.
        physics_test::PhysicsFixture world;
        CarRig::ground(world.scene());
        CarRig car = CarRig::make(world.scene());
        for (int i = 0; i < 300; ++i) {
            for (auto* w : car.wheels) w->setMotorTorque(i < 200 ? 700.0f : 0.0f);
            // The steering swings over at frame 101 and the motor cuts out at 200, so the drive
            // covers a direction change and coasting.
            car.wheels[0]->setSteerAngle(i > 100 ? -15.0f : 5.0f);
            car.wheels[1]->setSteerAngle(i > 100 ? -15.0f : 5.0f);
            world.frames(1);
        }
        return std::pair(car.body->transform().position(), car.body->transform().rotation());
    };
    const auto a = drive();
    const auto b = drive();
    // Compared exactly, without a tolerance: the smallest difference in any step would add up over
    // 300 frames.
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
}

}  // namespace
