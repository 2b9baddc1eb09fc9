// The camera controller and its motors: the current motor places the camera about the target
// after everything else has moved; first person sits at the target's eyes, follow catches up
// behind it, keep-in-sight stands still and turns to it; changing the motor changes the view.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/character.h"
#include "platform/engine.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
namespace ch = platform::character;

namespace {

class CameraControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene&) {});
        fx.start("s");
        Scene& s = fx.scene();
        target = &s.createObject("Runner");
        camera = &s.createObject("GameCamera");
        camera->addComponent<Camera>();
        controller = &camera->addComponent<ch::CameraController>();
        controller->target = Handle<GameObject>(target);
        firstPerson = &s.createObject("FirstPerson").addComponent<ch::FirstPersonMotor>();
        follow = &s.createObject("Follow").addComponent<ch::FollowMotor>();
        follow->offset = {0, 4, -8};
        follow->damping = Vec3(0);
        GameObject& stand = s.createObject("Stand");
        stand.transform().setPosition({10, 5, 0});
        inSight = &stand.addComponent<ch::TargetMotor>();
        inSight->aimOffset = {0, 0, 0};
    }
    // The camera's forward, as a unit vector.
    Vec3 looking() const { return camera->transform().forward(); }

    testsupport::EngineFixture fx;
    GameObject* target = nullptr;
    GameObject* camera = nullptr;
    ch::CameraController* controller = nullptr;
    ch::FirstPersonMotor* firstPerson = nullptr;
    ch::FollowMotor* follow = nullptr;
    ch::TargetMotor* inSight = nullptr;
};

TEST_F(CameraControllerTest, EachMotorPlacesTheCameraItsOwnWay) {
    // The target heads along +x (turned 90 degrees), away from the origin.
    target->transform().setPosition({2, 0, 3});
    target->transform().setEulerAngles({0, 90, 0});

    controller->ChangeCameraMotor(firstPerson);
    fx.frames(1);
    const Vec3 eye = camera->transform().position();
    EXPECT_NEAR(eye.x, 2.6f, 1e-4f);  // the eye offset turned with the heading
    EXPECT_NEAR(eye.y, 0.6f, 1e-4f);
    EXPECT_NEAR(eye.z, 3.0f, 1e-4f);
    EXPECT_GT(looking().x, 0.9f) << "looks where the target heads";

    controller->ChangeCameraMotor(follow);
    fx.frames(1);
    const Vec3 behind = camera->transform().position();
    EXPECT_NEAR(behind.x, 2 - 8.0f, 1e-4f);
    EXPECT_NEAR(behind.y, 4.0f, 1e-4f);
    EXPECT_NEAR(behind.z, 3.0f, 1e-4f);
    EXPECT_GT(looking().x, 0.8f);
    EXPECT_LT(looking().y, -0.2f) << "tilted down at the target";

    controller->ChangeCameraMotor(inSight);
    fx.frames(1);
    EXPECT_EQ(camera->transform().position(), Vec3(10, 5, 0));
    const Vec3 toTarget = glm::normalize(Vec3(2, 0, 3) - Vec3(10, 5, 0));
    EXPECT_GT(glm::dot(looking(), toTarget), 0.9999f);
    // The target moves on: the camera stays and keeps it in sight.
    target->transform().setPosition({-4, 0, 20});
    fx.frames(1);
    EXPECT_EQ(camera->transform().position(), Vec3(10, 5, 0));
    EXPECT_GT(glm::dot(looking(), glm::normalize(Vec3(-4, 0, 20) - Vec3(10, 5, 0))), 0.9999f);
    // Standing beside the target instead, it keeps up.
    inSight->stand = ch::TargetMotorStand::BesideTarget;
    inSight->standOffset = {3, 2, 4};
    fx.frames(1);
    EXPECT_EQ(camera->transform().position(), Vec3(-1, 2, 24));
}

TEST_F(CameraControllerTest, FollowDampingCatchesUpAndATimeScaleOfZeroFreezesIt) {
    follow->damping = {0.5f, 0.5f, 0.5f};
    controller->ChangeCameraMotor(follow);
    target->transform().setPosition({0, 0, 20});
    fx.frames(15);  // a quarter of a second: on its way
    const float z = camera->transform().position().z;
    EXPECT_GT(z, 1.0f);
    EXPECT_LT(z, 11.0f);
    fx.engine->time().setTimeScale(0);
    fx.frames(10);
    EXPECT_EQ(camera->transform().position().z, z);
    fx.engine->time().setTimeScale(1);
    fx.frames(30);
    EXPECT_NEAR(camera->transform().position().z, 12.0f, 0.01f * 12 + 1e-3f);
}

TEST_F(CameraControllerTest, WithoutAMotorOrATargetTheCameraStays) {
    camera->transform().setPosition({1, 2, 3});
    target->transform().setPosition({50, 0, 50});
    fx.frames(2);
    EXPECT_EQ(camera->transform().position(), Vec3(1, 2, 3)) << "no motor";
    controller->ChangeCameraMotor(firstPerson);
    controller->target = {};
    fx.frames(2);
    EXPECT_EQ(camera->transform().position(), Vec3(1, 2, 3)) << "no target";
    EXPECT_EQ(controller->currentMotor(), firstPerson);
    // A motor that is destroyed is no longer asked.
    controller->target = Handle<GameObject>(target);
    fx.scene().destroy(firstPerson->gameObject());
    fx.frames(1);  // destroyed at the end of this frame
    camera->transform().setPosition({1, 2, 3});
    fx.frames(2);
    EXPECT_EQ(controller->currentMotor(), nullptr);
    EXPECT_EQ(camera->transform().position(), Vec3(1, 2, 3));
}

}  // namespace
