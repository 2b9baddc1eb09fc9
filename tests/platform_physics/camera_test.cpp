// The camera's conversions between world and screen, and which camera is the main one.
#include <gtest/gtest.h>

#include <random>

#include "platform/engine/render_components.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// Checks that the world points, screen points, rays and matrices of one camera agree with each
// other, on a screen of 64 x 32 pixels. SetUp gives every test a fresh engine and an untagged
// camera; the test then poses the camera and compares one conversion with another, or with values
// worked out by hand. Screen points hold pixels counted from the bottom left in x and y, and the
// depth in front of the camera in z. The last test leaves geometry aside and changes tags and
// enabled states to see which camera is chosen.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene&) {});
        fx.start("s");  // the fixture's screen is 64 x 32 pixels
        cam = &fx.scene().createObject("Main Camera").addComponent<Camera>();
    }
    testsupport::EngineFixture fx;
    Camera* cam = nullptr;
};

void expectNear(const Vec3& a, const Vec3& b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(CameraTest, LooksAlongPlusZWithXRightAndYUp) {
    EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
    expectNear(cam->worldToScreenPoint({0, 0, 10}), {32, 16, 10});
    // Half of a 60 degree view at depth 10: tan 30 x 10, about 5.77 units up. The aspect of 2
    // doubles that to about 11.55 sideways, which must land exactly on x = 64.
    const float halfH = std::tan(glm::radians(30.0f)) * 10.0f;
    expectNear(cam->worldToScreenPoint({2 * halfH, 0, 10}), {64, 16, 10});  // right edge
    expectNear(cam->worldToScreenPoint({0, halfH, 10}), {32, 32, 10});      // top edge
    EXPECT_LT(cam->worldToScreenPoint({0, 0, -3}).z, 0.0f);                 // behind
}

TEST_F(CameraTest, ScreenAndWorldRoundTripForAnyPose) {
    std::mt19937 rng(7);
    // The fixed seed repeats the same 50 poses on every run, so a failure can be reproduced.
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 50; ++i) {
        cam->transform().setPosition({u(rng) * 10, u(rng) * 10, u(rng) * 10});
        cam->transform().setEulerAngles({u(rng) * 80, u(rng) * 180, u(rng) * 180});
        cam->orthographic = (i % 5 == 0);
        // The offset is turned with the camera and its depth runs from 2 to 22, so the point is in
        // front whatever the pose. It may lie outside the view, so the conversions must not clamp
        // to the screen.
        const Vec3 world = cam->transform().position() + cam->transform().rotation() *
                                                             Vec3(u(rng) * 3, u(rng) * 3, 2 + 10 * (u(rng) + 1));
        const Vec3 screen = cam->worldToScreenPoint(world);
        expectNear(cam->screenToWorldPoint(screen), world);
    }
}

TEST_F(CameraTest, TheRayThroughAPointPassesThroughItsWorldPoints) {
    cam->transform().setPosition({1, 2, 3});
    cam->transform().setEulerAngles({20, 40, 0});
    const Vec2 p(10, 25);
    const Ray r = cam->screenPointToRay(p);
    EXPECT_NEAR(glm::length(r.direction), 1.0f, 1e-5);
    const Vec3 far = cam->screenToWorldPoint(Vec3(p, 50));
    const Vec3 toFar = glm::normalize(far - r.origin);
    expectNear(toFar, r.direction, 1e-4f);
    const Ray centre = cam->screenPointToRay({32, 16});
    expectNear(centre.direction, cam->transform().forward(), 1e-4f);
}

TEST_F(CameraTest, TheMatricesAgreeWithTheScreenConversion) {
    cam->transform().setPosition({3, -1, 2});
    cam->transform().setEulerAngles({15, -60, 10});
    for (bool ortho : {false, true}) {
        cam->orthographic = ortho;
        // Starts from a chosen pixel, so the matrices have a known answer: x = 12 is -0.625 in
        // normalised coordinates, and (-0.625 + 1) / 2 x 64 gives 12 again.
        const Vec3 world = cam->screenToWorldPoint({12, 25, 7});
        const Vec4 clip = cam->projectionMatrix() * cam->worldToCameraMatrix() * Vec4(world, 1);
        const Vec3 ndc = Vec3(clip) / clip.w;
        EXPECT_NEAR((ndc.x + 1) * 0.5f * 64, 12.0f, 1e-3) << ortho;
        EXPECT_NEAR((ndc.y + 1) * 0.5f * 32, 25.0f, 1e-3) << ortho;
        EXPECT_GT(ndc.z, -1.0f);
        EXPECT_LT(ndc.z, 1.0f);
        // Camera space keeps +Z forward, so the near plane is at positive z; it must map to depth
        // -1.
        const Vec4 nearClip = cam->projectionMatrix() * Vec4(0, 0, cam->nearClipPlane, 1);
        EXPECT_NEAR(nearClip.z / nearClip.w, -1.0f, 1e-4);
    }
}

TEST_F(CameraTest, MainPrefersTheTaggedEnabledCamera) {
    EXPECT_EQ(Camera::main(fx.scene()), cam);
    auto& other = fx.scene().createObject("Other").addComponent<Camera>();
    EXPECT_EQ(Camera::main(fx.scene()), cam);  // the first one, untagged both
    other.gameObject().setTag("MainCamera");
    EXPECT_EQ(Camera::main(fx.scene()), &other);
    other.setEnabled(false);
    EXPECT_EQ(Camera::main(fx.scene()), cam);
    // The tagged camera is still disabled, so no candidate remains.
    cam->gameObject().setActive(false);
    EXPECT_EQ(Camera::main(fx.scene()), nullptr);
}

}  // namespace
