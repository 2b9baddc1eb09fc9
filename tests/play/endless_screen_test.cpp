// The "Endless" screen as the app builds it: the track of PlatformTile tiles under the player, a
// run that ends when the player runs into an obstacle, a jump that clears one, the restart that
// runs at once, and presses of the view (not of the widgets) that start the run.
#include <gtest/gtest.h>

#include <cmath>

#include "content/screens/endless_screen.h"
#include "play/components/endless_player.h"
#include "play/components/sc_ground_generator.h"
#include "platform/engine/physics.h"
#include "tests/play/play_fixture.h"

using namespace engine;

namespace {

class EndlessScreen : public play_test::PlayTest {
protected:
    void SetUp() override {
        SC_GroundGenerator::gameStarted = false;
        PlayTest::SetUp();
        open(content::kEndlessScreen);
        fx.frames(60);  // the player has landed on the first tile
    }
    void TearDown() override {
        PlayTest::TearDown();
        SC_GroundGenerator::gameStarted = false;
    }
    SC_GroundGenerator& gen() {
        SC_GroundGenerator* g = SC_GroundGenerator::instance.get();
        EXPECT_NE(g, nullptr);
        return *g;
    }
    EndlessPlayer& player() { return *find("Player").getComponent<EndlessPlayer>(); }
    RigidBody& body() { return *find("Player").getComponent<RigidBody>(); }
    void pressKey(Key k) {
        fx.engine->input().setKey(k, true);
        fx.engine->step();
        fx.engine->input().setKey(k, false);
    }
    // The z of the nearest switched-on obstacle ahead of the player's middle, or a large number.
    float nearestObstacleZ() {
        float best = 1e9f;
        for (const auto& h : gen().spawnedTiles)
            for (const auto& o : h->obstacles)
                if (o->activeSelf() && o->transform().position().z > -0.5f) best = std::min(best, o->transform().position().z);
        return best;
    }
    std::string centreLabel() {
        const auto& l = fx.engine->gui().labels();
        return l.size() == 2 ? l.front().text : "";
    }
};

}  // namespace

TEST_F(EndlessScreen, TheTrackLiesUnderThePlayerWhoWaitsForSpace) {
    ASSERT_EQ(gen().spawnedTiles.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        const SC_PlatformTile& t = *gen().spawnedTiles[i];
        int on = 0;
        for (const auto& o : t.obstacles) on += o->activeSelf() ? 1 : 0;
        EXPECT_EQ(on, i < 3 ? 0 : 1) << i;
        if (i > 0) {
            EXPECT_LT(glm::length(t.startPoint->transform().position() - gen().spawnedTiles[i - 1]->endPosition()), 1e-3f);
        }
    }
    EXPECT_TRUE(player().isGround);
    const Vec3 p = body().position();
    EXPECT_NEAR(p.y, 0, 0.05f) << "standing on the platform";
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.z, 0);
    EXPECT_EQ(centreLabel(), "Press 'Space' to start");
    EXPECT_EQ(gen().transform().position(), Vec3(0));
}

TEST_F(EndlessScreen, ARunWithoutJumpsEndsAtTheFirstObstacleAndSpaceStartsTheNextAtOnce) {
    pressKey(Key::Space);
    fx.frames(2);
    EXPECT_NEAR(body().velocity().y, 0, 0.1f) << "the press that starts the run does not jump";
    ASSERT_TRUE(fx.runUntil([&] { return gen().gameOver; }, 600));
    // The first obstacle stands on the fourth tile, 24 to 36 units down the track.
    EXPECT_GT(gen().score, 20);
    EXPECT_LT(gen().score, 40);
    const float final = gen().score;
    const int whole = static_cast<int>(final);
    const Vec3 stopped = gen().transform().position();
    fx.frames(30);
    EXPECT_EQ(gen().score, final);
    EXPECT_EQ(gen().transform().position(), stopped) << "the track stops";
    EXPECT_EQ(centreLabel(), "Game Over\nYour score is: " + std::to_string(whole) + "\nPress 'Space' to restart");
    EXPECT_LT(std::abs(body().position().z), 0.1f) << "the player stays on its spot, give or take the push";

    pressKey(Key::Space);
    fx.frames(2);
    ASSERT_EQ(fx.scene().name(), "Endless");
    EXPECT_FALSE(gen().gameOver);
    EXPECT_EQ(gen().spawnedTiles.size(), 15u);
    EXPECT_GT(gen().score, 0) << "running without a second Space";
    EXPECT_EQ(centreLabel(), "");
}

TEST_F(EndlessScreen, AJumpInTimeClearsTheObstacle) {
    pressKey(Key::Space);
    ASSERT_TRUE(fx.runUntil([&] { return nearestObstacleZ() < 5.0f; }, 600));
    ASSERT_FALSE(gen().gameOver);
    pressKey(Key::Space);
    fx.frames(2);
    EXPECT_GT(body().velocity().y, 3) << "jumped";
    EXPECT_FALSE(player().isGround);
    pressKey(Key::Space);  // in the air: nothing more
    EXPECT_LT(body().velocity().y, 6);
    const float passed = nearestObstacleZ();
    ASSERT_TRUE(fx.runUntil([&] { return nearestObstacleZ() != passed; }, 120));
    EXPECT_FALSE(gen().gameOver) << "over the obstacle";
}

TEST_F(EndlessScreen, APressOnTheTrackStartsTheRunAndOneOnExitDoesNot) {
    fx.engine->eventSystem().pointerDown({288, 600});
    fx.engine->step();
    fx.engine->eventSystem().pointerUp({288, 600});
    EXPECT_TRUE(SC_GroundGenerator::gameStarted);

    SC_GroundGenerator::gameStarted = false;
    open(content::kEndlessScreen);
    fx.frames(2);
    press("BackButton");
    fx.frames(2);
    EXPECT_FALSE(SC_GroundGenerator::gameStarted);
    EXPECT_EQ(fx.scene().name(), "Modes");
}
