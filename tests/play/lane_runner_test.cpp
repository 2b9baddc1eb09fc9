// The lane runner's player mover and score keeper on a small screen with real physics: lanes and
// snaps, jumps, coins, the game over and what it freezes, the globals the score keeper reads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "play/lane_step.h"
#include "tests/play/runner_fixture.h"

using namespace engine;
using play::LaneAction;
using runner_test::RunnerTest;

TEST(LaneStep, SlidesTowardsTheTargetLaneAndSnapsOnceThereOrPast) {
    struct Case {
        float target, previous, x;
        LaneAction expected;
    } cases[] = {
        {1, 0, 0.5f, LaneAction::Slide},    {1, 0, 1, LaneAction::Snap},       {1, 0, 1.2f, LaneAction::Snap},
        {-1, 0, -0.5f, LaneAction::Slide},  {-1, 0, -1, LaneAction::Snap},     {-1, 0, -1.3f, LaneAction::Snap},
        // Back to the middle from the right: down to 0; from anywhere else: up to 0.
        {0, 1, 0.4f, LaneAction::Slide},    {0, 1, 0, LaneAction::Snap},       {0, 1, -0.1f, LaneAction::Snap},
        {0, -1, -0.4f, LaneAction::Slide},  {0, -1, 0, LaneAction::Snap},      {0, -1, 0.1f, LaneAction::Snap},
        {0, 0, -0.4f, LaneAction::Slide},   {0, 0, 0.3f, LaneAction::Snap},
        // A target that is no lane does nothing.
        {0.5f, 0, 0, LaneAction::None},     {2, 1, 3, LaneAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << ", previous " << c.previous << ", x " << c.x);
        EXPECT_EQ(play::laneStep(c.target, c.previous, c.x), c.expected);
    }
}

TEST_F(RunnerTest, MovingRightFromTheMiddleSlidesAtTheLaneSpeedThenSnapsExactlyOntoTheLaneOnce) {
    settle();
    ASSERT_EQ(x(), 0.0f);
    ASSERT_EQ(fx.capture.count("Uhu"), 1u);  // the first frame's snap onto the middle
    mover->MoveRight();
    EXPECT_EQ(mover->currentLine, "r");
    EXPECT_EQ(mover->target, Vec3(1, 0, 0));
    EXPECT_EQ(mover->direction, 1);
    const float perStep = mover->speedLerp * mover->speed * Time::kFixedDeltaTime;  // 0.24
    std::vector<float> seen;
    for (int i = 0; i < 10 && fx.capture.count("Uhu") == 1; ++i) {
        fx.frames(1);
        seen.push_back(x());
    }
    // Each step moves it sideways by speedLerp * speed * step; the frame it reaches or passes 1 it
    // stands exactly on the lane.
    ASSERT_GE(seen.size(), 2u);
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_NEAR(seen[i] - seen[i - 1], perStep, 1e-4f);
    EXPECT_EQ(seen.back(), 1.0f);
    EXPECT_EQ(fx.capture.count("Uhu"), 2u);
    fx.frames(30);
    EXPECT_NEAR(x(), 1.0f, 1e-4f);  // it runs on straight in its lane (contacts nudge it a hair)
    EXPECT_EQ(fx.capture.count("Uhu"), 2u);
    EXPECT_GT(player->transform().position().z, 5.0f);
}

TEST_F(RunnerTest, ALaneCommandPastTheEdgeOnlyRearmsTheSnapWhichPutsADriftedRunnerBack) {
    settle();
    mover->MoveLeft();
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("Uhu") == 2; }, 60));
    ASSERT_EQ(x(), -1.0f);
    ASSERT_EQ(mover->currentLine, "l");
    // Pushed past the lane from outside, then told to go further left.
    player->transform().setPosition({-1.3f, player->transform().position().y, player->transform().position().z});
    const Vec3 target = mover->target;
    mover->MoveLeft();
    EXPECT_EQ(mover->currentLine, "l");
    EXPECT_EQ(mover->target, target);
    EXPECT_EQ(mover->prev_target, target);
    EXPECT_EQ(mover->direction, -1);
    EXPECT_FALSE(mover->isOnce);
    fx.frames(1);
    EXPECT_EQ(x(), -1.0f);
    EXPECT_EQ(fx.capture.count("Uhu"), 3u);
}

class StartTest : public RunnerTest, public testing::WithParamInterface<float> {
protected:
    Vec3 playerStart() const override { return {GetParam(), 0, 0}; }
};

// The target starts on the middle lane: from the right of it the runner is snapped there at once;
// from the left it slides without going sideways (no lane command has given it a direction), so it
// keeps its x.
TEST_P(StartTest, TheFirstFrameSnapsARunnerRightOfTheMiddleOntoItAndLeavesOneLeftOfItWhereItIs) {
    const float start = GetParam();
    if (start >= 0) {
        ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("Uhu") == 1; }, 3));
        EXPECT_EQ(x(), 0.0f);
        fx.frames(20);
        EXPECT_EQ(fx.capture.count("Uhu"), 1u);
    } else {
        fx.frames(20);
        EXPECT_NEAR(x(), start, 1e-5f);
        EXPECT_EQ(fx.capture.count("Uhu"), 0u);
    }
}
INSTANTIATE_TEST_SUITE_P(Starts, StartTest, testing::Values(0.4f, 0.0f, -0.4f));

TEST_F(RunnerTest, AJumpWorksOnlyFromTheGroundAndAgainAfterLanding) {
    settle();
    mover->Jump();
    fx.frames(1);
    const float up = body->velocity().y;
    EXPECT_GT(up, 5.0f);
    EXPECT_FALSE(mover->isGround);
    fx.frames(5);
    const float rising = body->velocity().y;
    mover->Jump();  // in the air: nothing
    fx.frames(1);
    EXPECT_LT(body->velocity().y, rising);
    EXPECT_GT(player->transform().position().y, 0.5f);
    ASSERT_TRUE(fx.runUntil([&] { return mover->isGround; }, 120));
    EXPECT_NEAR(player->transform().position().y, 0.0f, 0.1f);  // the landing step's contact
    mover->Jump();
    fx.frames(1);
    EXPECT_GT(body->velocity().y, 5.0f);
}

TEST_F(RunnerTest, ASlopeTakesTheRunnerOffTheGround) {
    settle();
    GameObject& slope = fx.scene().createObject("Slope");
    slope.setTag("Slope");
    auto& box = slope.addComponent<BoxCollider>();
    box.center = {0, 0.1f, 0};
    box.size = {3, 0.2f, 2};
    slope.transform().setPosition({0, 0, player->transform().position().z + 3});
    ASSERT_TRUE(fx.runUntil([&] { return !mover->isGround; }, 60));
    mover->Jump();
    fx.frames(1);
    EXPECT_LT(body->velocity().y, 1.0f);  // no jump from a slope
}

TEST_F(RunnerTest, ACoinInTheWayCountsIsShownAndGoes) {
    settle();
    GameObject& coin = place("Coin", {0, 0, player->transform().position().z + 4});
    const Handle<GameObject> h(coin);
    ASSERT_TRUE(fx.runUntil([&] { return !h.alive(); }, 120));
    EXPECT_EQ(mover->coins, 1);
    EXPECT_EQ(coins->text, "1");
    EXPECT_EQ(*globals().text("CoinCount"), "1");  // the coin's own action counts it too
}

TEST_F(RunnerTest, HittingAnObstacleFreezesTheGameWithTheFinalScoreOnTheRestartPanelUntilTheRestart) {
    settle();
    place("Obstacle", {0, 0, player->transform().position().z + 5});
    ASSERT_TRUE(fx.runUntil([&] { return timeScale() == 0.0f; }, 120));
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(score->text.empty());
    EXPECT_EQ(score1->text, score->text);
    EXPECT_EQ(coins1->text, coins->text);
    const int frozenAt = mover->score;
    const Vec3 where = player->transform().position();
    fx.frames(120);
    EXPECT_EQ(mover->score, frozenAt);
    EXPECT_EQ(score->text, std::to_string(frozenAt));
    EXPECT_EQ(player->transform().position(), where);

    controller->Restart();
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_FALSE(panel->activeSelf());
    fx.frames(30);
    EXPECT_GT(mover->score, frozenAt);
}

TEST_F(RunnerTest, TheScoreTicksTimesInOneSecondOnScaledTime) {
    fx.frames(50);  // one second
    EXPECT_NEAR(mover->score, 10, 1);
    fx.engine->time().setTimeScale(0.5f);
    const int before = mover->score;
    fx.frames(50);
    EXPECT_NEAR(mover->score - before, 5, 1);
}

namespace {

// The score keeper alone, on an object of its own, reading the screen's globals.
class ScoreKeeperTest : public RunnerTest {
protected:
    bool withMover() const override { return false; }
    void SetUp() override {
        RunnerTest::SetUp();
        panel->setActive(true);
        GameObject& g = fx.scene().createObject("ObstacleSpawner");
        keeper = &g.addComponent<RunnerPlayerMovement>();
        wire(*keeper);
        fx.frames(1);
    }
    RunnerPlayerMovement* keeper = nullptr;
};

}  // namespace

TEST_F(ScoreKeeperTest, ItHidesThePanelCountsAndShowsTheGlobalCoinCount) {
    EXPECT_TRUE(fx.capture.contains("tumehiudtd"));
    EXPECT_FALSE(panel->activeSelf());
    globals().set("CoinCount", int64_t{3});
    fx.frames(10);
    EXPECT_EQ(coins->text, "3");
    EXPECT_NEAR(keeper->score, 2, 1);
    EXPECT_TRUE(fx.capture.contains("obstac0"));
}

TEST_F(ScoreKeeperTest, AHitObstaclAboveZeroEndsTheRunAtTheNextTickAndIsResetToZero) {
    fx.frames(2);
    globals().set("HitObstacl", int64_t{1});
    ASSERT_TRUE(fx.runUntil([&] { return timeScale() == 0.0f; }, 10));
    EXPECT_TRUE(fx.capture.contains("obstac1"));
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(score1->text, score->text);
    EXPECT_EQ(*globals().wholeNumber("HitObstacl"), 0);
}

TEST_F(ScoreKeeperTest, AHitObstaclThatIsNoWholeNumberEndsTheTicks) {
    for (const char* bad : {"", "1.5", "x"}) {
        SCOPED_TRACE(bad);
        const int before = keeper->score;
        globals().set("HitObstacl", std::string(bad));
        fx.frames(20);
        EXPECT_LE(keeper->score - before, 1);
        EXPECT_EQ(timeScale(), 1.0f);
    }
}

TEST_F(ScoreKeeperTest, ItsLaneKeysOnlyEverSnapItsObject) {
    const Vec3 at = keeper->transform().position();
    fx.engine->input().setKey(Key::D, true);
    fx.frames(1);
    fx.engine->input().setKey(Key::D, false);
    fx.frames(30);
    EXPECT_EQ(keeper->currentLine, "r");
    EXPECT_EQ(keeper->transform().position(), at);  // no physics movement: it never reaches lane r
}

// The obstacle sets "HitObstacl" and the mover ends the run at the same contact. The restart
// clears the hit, so the score keeper, whose ticks were frozen meanwhile, does not end the next run.
TEST_F(RunnerTest, TheRestartClearsTheHitSoTheScoreKeeperDoesNotEndTheNextRun) {
    GameObject& g = fx.scene().createObject("ObstacleSpawner");
    auto& keeper = g.addComponent<RunnerPlayerMovement>();
    wire(keeper);
    settle();
    place("Obstacle", {0, 0, player->transform().position().z + 5});
    ASSERT_TRUE(fx.runUntil([&] { return timeScale() == 0.0f; }, 120));
    controller->Restart();
    EXPECT_EQ(*globals().wholeNumber("HitObstacl"), 0);
    fx.frames(30);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_FALSE(panel->activeSelf());
}

// Space in the air does nothing, whatever the runner touches up there: the flight of a jump with a
// second Space while airborne is the flight without it. A wall brushed from the side (a lane
// change into a house beside the lane) is no ground either.
TEST_F(RunnerTest, SpaceInTheAirLeavesTheFlightAsItWasEvenAfterBrushingAWall) {
    struct Case {
        const char* what;
        bool wall;
        int secondAfter;  // frames after the first Space (50 a second)
    } cases[] = {
        {"0.3 s after the jump", false, 15},
        {"0.5 s after the jump", false, 25},
        {"0.3 s after the jump, having slid into a wall", true, 15},
        {"0.5 s after the jump, having slid into a wall", true, 25},
    };
    auto press = [&](Key k) {
        fx.engine->input().setKey(k, true);
        fx.engine->step();
        fx.engine->input().setKey(k, false);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> heights[2];
        for (int second = 0; second < 2; ++second) {
            fx.engine->loadScreenNow("run");
            settle();
            if (c.wall) place("House", {2.0f, 0, player->transform().position().z + 4});
            press(Key::Space);
            if (c.wall) press(Key::D);
            for (int f = 1; f < 60; ++f) {
                if (second == 1 && f == c.secondAfter) {
                    ASSERT_GT(player->transform().position().y, 0.5f) << "in the air";
                    press(Key::Space);
                } else {
                    fx.engine->step();
                }
                heights[second].push_back(player->transform().position().y);
            }
        }
        EXPECT_EQ(heights[0], heights[1]);
    }
}
