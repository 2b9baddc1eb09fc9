// The virtual camera rig: follows a target at an offset with damping, drives its output camera,
// aims, turns its offset with the target's heading, and freezes with the time scale.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/virtual_camera.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using platform::vcam::OffsetSpace;
using platform::vcam::VirtualCamera;

namespace {

class VirtualCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene&) {});
        fx.start("s");
        target = &fx.scene().createObject("Target");
        GameObject& rigObject = fx.scene().createObject("Rig");
        rig = &rigObject.addComponent<VirtualCamera>();
        camera = &fx.scene().createObject("GameCamera");
        camera->addComponent<Camera>();
        rig->output = Handle<GameObject>(camera);
        rig->followOffset = {0, 3, -6};
    }
    testsupport::EngineFixture fx;
    GameObject* target = nullptr;
    GameObject* camera = nullptr;
    VirtualCamera* rig = nullptr;
};

TEST_F(VirtualCameraTest, WithoutDampingItKeepsTheOffsetEveryFrame) {
    rig->damping = Vec3(0);
    rig->setFollow(target);
    for (int i = 0; i < 20; ++i) {
        target->transform().setPosition({0.5f * static_cast<float>(i), 0, static_cast<float>(i)});
        fx.frames(1);
        EXPECT_EQ(rig->transform().position(), target->transform().position() + Vec3(0, 3, -6));
        EXPECT_EQ(camera->transform().position(), rig->transform().position());
    }
}

TEST_F(VirtualCameraTest, DampingClosesAlmostAllOfTheGapInItsTime) {
    rig->damping = {1, 0, 0.5f};  // x in a second, y at once, z in half a second
    rig->setFollow(target);
    target->transform().setPosition({10, 10, 10});
    fx.frames(30);  // half a second
    const Vec3 p = rig->transform().position();
    EXPECT_GT(p.x, 5.0f);
    EXPECT_LT(p.x, 9.5f);                    // still on its way
    EXPECT_FLOAT_EQ(p.y, 13.0f);             // no damping
    EXPECT_NEAR(p.z, 4.0f, 0.01f * 4 + 1e-3);  // 99% of the way to 10 - 6
    fx.frames(30);
    EXPECT_NEAR(rig->transform().position().x, 10.0f, 0.01f * 10 + 1e-3);
    // Setting the same target every frame, as the runner's wiring does, changes nothing.
    const Vec3 before = rig->transform().position();
    rig->setFollow(target);
    rig->snap();
    EXPECT_NEAR(glm::length(rig->transform().position() - Vec3(10, 13, 4)), 0.0f, 1e-5);
    EXPECT_GT(glm::length(before - Vec3(10, 13, 4)), 0.0f);
}

TEST_F(VirtualCameraTest, ItAimsAtItsLookAtTargetAndCanTurnItsOffsetWithTheTarget) {
    rig->damping = Vec3(0);
    rig->setFollow(target);
    rig->lookAt = Handle<GameObject>(target);
    rig->offsetSpace = OffsetSpace::TargetHeading;
    target->transform().setEulerAngles({0, 90, 0});  // facing +x: the rig goes behind it, at -x
    fx.frames(1);
    EXPECT_NEAR(glm::length(rig->transform().position() - Vec3(-6, 3, 0)), 0.0f, 1e-4);
    const Vec3 toTarget = glm::normalize(target->transform().position() - rig->transform().position());
    EXPECT_NEAR(glm::length(rig->transform().forward() - toTarget), 0.0f, 1e-4);
    EXPECT_NEAR(glm::length(camera->transform().forward() - toTarget), 0.0f, 1e-4);
}

TEST_F(VirtualCameraTest, ItFreezesWithTheGameAndStaysWhenItsTargetIsGone) {
    rig->damping = Vec3(0.5f);
    rig->setFollow(target);
    fx.frames(5);
    fx.engine->time().setTimeScale(0);
    target->transform().setPosition({20, 0, 0});
    const Vec3 frozen = rig->transform().position();
    fx.frames(10);
    EXPECT_EQ(rig->transform().position(), frozen);
    fx.engine->time().setTimeScale(1);
    fx.scene().destroy(*target);
    fx.frames(10);
    const Vec3 left = rig->transform().position();
    fx.frames(10);
    EXPECT_EQ(rig->transform().position(), left);
}

}  // namespace
