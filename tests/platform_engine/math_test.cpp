/*
 * Checks the rotation and damping helpers by their effect on axes, angles and remaining distance.
 * Euler angles are mostly compared through the orientation they rebuild, since several triples can
 * describe the same one. The random cases run on a fixed seed, so a failure comes back on the next
 * run.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/engine/math.h"

using namespace engine;

namespace {

// Two orientations agree when they turn every axis the same way.
void expectSameOrientation(const Quat& a, const Quat& b, const char* what) {
    EXPECT_LT(angleBetween(a, b), 0.01f) << what;
}

}  // namespace

TEST(Euler, ConventionIsZThenXThenYAboutWorldAxes) {
    // Turning 90 about y takes forward (z) to +x; 90 about x takes forward to -y (left-handed).
    const Vec3 f = quatFromEuler({0, 90, 0}) * kForward;
    EXPECT_NEAR(f.x, 1, 1e-6);
    const Vec3 d = quatFromEuler({90, 0, 0}) * kForward;
    EXPECT_NEAR(d.y, -1, 1e-6);
    // (x=90, y=90): z first (none), then x, then y about world axes.
    const Quat q = quatFromEuler({90, 90, 0});
    expectSameOrientation(q, angleAxis(90, kUp) * angleAxis(90, kRight), "qy * qx * qz");
    const Vec3 e = eulerFromQuat(quatFromEuler({0, 90, 0}));
    EXPECT_NEAR(e.x, 0, 1e-4);
    EXPECT_NEAR(e.y, 90, 1e-4);
    EXPECT_NEAR(e.z, 0, 1e-4);
}

TEST(Euler, RoundTripsRandomOrientationsAndGimbalPitch) {
    std::mt19937 rng(12345);
    std::normal_distribution<float> n(0, 1);
    for (int i = 0; i < 2000; ++i) {
        // Four normal samples scaled to unit length spread evenly over all orientations; four
        // uniform ones would crowd towards the corners of their cube.
        const Quat q = glm::normalize(Quat(n(rng), n(rng), n(rng), n(rng)));
        expectSameOrientation(quatFromEuler(eulerFromQuat(q)), q, "random");
    }
    std::uniform_real_distribution<float> deg(-720, 720);
    // At 90 up or down, yaw and roll turn about the same axis and only their combination can be
    // recovered, so the angles coming back may differ from those put in.
    for (float pitch : {90.0f, -90.0f, 89.999f, -89.999f, 270.0f}) {
        for (int i = 0; i < 200; ++i) {
            const Quat q = quatFromEuler({pitch, deg(rng), deg(rng)});
            const Vec3 e = eulerFromQuat(q);
            expectSameOrientation(quatFromEuler(e), q, "pitch");
            for (float c : {e.x, e.y, e.z}) {
                EXPECT_GE(c, 0.0f);
                EXPECT_LT(c, 360.0f);
            }
        }
    }
}

TEST(Math, LookRotationFacesItsTargetUprightAndDampingIsFrameRateIndependent) {
    const struct {
        Vec3 from, to;
    } looks[] = {{{0, 0, 0}, {0, 0, 5}}, {{1, 2, 3}, {4, 2, 3}}, {{0, 5, -10}, {0, 0, 0}}, {{0, 0, 0}, {-3, 4, -2}}};
    for (const auto& l : looks) {
        const Quat q = lookRotation(l.from, l.to, Quat(1, 0, 0, 0));
        const Vec3 forward = q * kForward;
        EXPECT_NEAR(glm::length(forward - glm::normalize(l.to - l.from)), 0, 1e-4f);
        EXPECT_NEAR((q * kRight).y, 0, 1e-4f) << "upright: no roll";
    }
    const Quat keep = angleAxis(30, kUp);
    // With both points equal there is no direction to face, so the fallback has to come back
    // unchanged, not merely close.
    EXPECT_EQ(lookRotation({1, 1, 1}, {1, 1, 1}, keep), keep);

    EXPECT_NEAR(dampedShare(1, 1), 0.99f, 1e-5f);
    EXPECT_EQ(dampedShare(0, 0.1f), 1.0f);
    // Two steps of 0.05 leave (1 - half) squared of the way, which must match what one step of 0.1
    // leaves.
    const float half = dampedShare(0.5f, 0.05f);
    EXPECT_NEAR(1 - (1 - half) * (1 - half), dampedShare(0.5f, 0.1f), 1e-5f);
}
