#include <gtest/gtest.h>

#include "platform/engine/input.h"
#include "platform/vehicle.h"

namespace {

using platform::vehicle::AnimationCurve;
using platform::vehicle::Keyframe;

TEST(AnimationCurve, EvaluatesTheHermiteSplineOfItsKeysAndHoldsItsEnds) {
    // 0 -> 10 over 0..2 with slope 0 at both ends: a smoothstep.
    const AnimationCurve flat({{2, 10, 0, 0}, {0, 0, 0, 0}});
    // Slopes 5 at both ends: exactly the straight line.
    const AnimationCurve line({{0, 0, 5, 5}, {2, 10, 5, 5}});
    // A third key with slopes: h00 v0 + h10 span m0 + h01 v1 + h11 span m1 at s = 0.5.
    const AnimationCurve bump({{0, 0, 0, 4}, {1, 1, -2, 0}, {3, 0, 0, 0}});
    struct Case {
        const AnimationCurve& curve;
        float t;
        float expected;
    } cases[] = {
        {flat, -1, 0},   {flat, 0, 0},    {flat, 1, 5},     {flat, 0.5f, 1.5625f}, {flat, 2, 10}, {flat, 9, 10},
        {line, 0.5f, 2.5f}, {line, 1.5f, 7.5f},
        {bump, 0.5f, 0.5f * 0 + 0.125f * 4 + 0.5f * 1 + (-0.125f) * (-2)},  // 1.25
        {bump, 2, 0.5f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve.evaluate(c.t), c.expected, 1e-5f) << c.t;
    EXPECT_EQ(AnimationCurve().evaluate(3), 0);
    AnimationCurve added;
    added.addKey({1, 7, 0, 0});
    added.addKey({0, 3, 0, 0});
    EXPECT_EQ(added.keys().front().time, 0);
    EXPECT_NEAR(added.evaluate(0.5f), 5, 1e-5f);
}

TEST(InputAxes, SmoothedAxesMoveAtTheirRatesRawOnesFollowTheKeysAndTheController) {
    engine::Input in;
    in.setKey(engine::Key::W, true);
    EXPECT_EQ(in.getAxisRaw("Vertical"), 1);
    EXPECT_EQ(in.getAxisRaw("GasPedal"), 1);
    EXPECT_EQ(in.getAxis("GasPedal"), 0);
    in.advanceAxes(0.1f);
    EXPECT_NEAR(in.getAxis("GasPedal"), 0.1f * engine::Input::kAxisSensitivity, 1e-6f);
    EXPECT_NEAR(in.getAxis("Vertical"), 0.3f, 1e-6f);
    in.advanceAxes(1.0f);
    EXPECT_EQ(in.getAxis("GasPedal"), 1);
    in.setKey(engine::Key::W, false);
    in.advanceAxes(0.2f);
    EXPECT_NEAR(in.getAxis("GasPedal"), 1 - 0.2f * engine::Input::kAxisGravity, 1e-6f);
    // The other way at once from zero.
    in.setKey(engine::Key::S, true);
    in.advanceAxes(0.1f);
    EXPECT_NEAR(in.getAxis("Vertical"), -0.3f, 1e-6f);
    EXPECT_EQ(in.getAxisRaw("BreakPedal"), 1);
    EXPECT_EQ(in.getAxisRaw("GasPedal"), 0);
    in.setKey(engine::Key::S, false);
    // Steering keys and the left stick; the one pushed further counts.
    in.setKey(engine::Key::LeftArrow, true);
    EXPECT_EQ(in.getAxisRaw("Horizontal"), -1);
    in.setKey(engine::Key::LeftArrow, false);
    in.setPadAxis(engine::Input::PadAxis::LeftX, 0.4f);
    EXPECT_NEAR(in.getAxisRaw("Horizontal"), 0.4f, 1e-6f);
    in.setPadAxis(engine::Input::PadAxis::RightTrigger, 0.7f);
    in.setPadAxis(engine::Input::PadAxis::LeftTrigger, 2.0f);
    EXPECT_NEAR(in.getAxisRaw("GasPedal"), 0.7f, 1e-6f);
    EXPECT_EQ(in.getAxisRaw("BreakPedal"), 1);
}

}  // namespace
