// The endless runner's generator on a screen of the test's own: the chain and its first empty
// tiles, scrolling with the speed-up, recycling behind the camera one tile a frame, the labels,
// the Space key and a press of the 3D view, a chain of no tiles and tiles without obstacles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "play/components/sc_ground_generator.h"
#include "play/components/sc_platform_tile.h"
#include "platform/engine.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

constexpr float kTileLength = 10;

// A tile 10 long whose origin lies 4 past its startPoint (so the offset counts), with
// `obstacles` variants.
std::unique_ptr<GameObject> tileTemplate(int obstacles) {
    auto g = GameObject::create("Tile");
    auto& tile = g->addComponent<SC_PlatformTile>();
    auto& start = g->addChild(GameObject::create("Start"));
    start.transform().setLocalPosition({0, 0, -4});
    auto& end = g->addChild(GameObject::create("End"));
    end.transform().setLocalPosition({0, 0, kTileLength - 4});
    tile.startPoint = Handle<GameObject>(&start);
    tile.endPoint = Handle<GameObject>(&end);
    for (int i = 0; i < obstacles; ++i)
        tile.obstacles.emplace_back(&g->addChild(GameObject::create("Obstacle" + std::to_string(i))));
    return g;
}

struct Chain {
    int tilesToPreSpawn = 15;
    int obstacles = 3;
};

class EndlessTest : public ::testing::Test {
protected:
    void SetUp() override { SC_GroundGenerator::gameStarted = false; }
    void TearDown() override {
        fx.engine.reset();
        SC_GroundGenerator::gameStarted = false;
    }

    // The camera at z = -5 looking along +z; the chain from z = -8.
    // Opening again starts afresh: a new engine, the run not started.
    void open(Chain setup = {}, Vec2 screen = {576, 1024}) {
        if (fx.engine) {
            fx.engine.reset();
            fx.screens = ScreenRegistry{};
        }
        SC_GroundGenerator::gameStarted = false;
        template_ = tileTemplate(setup.obstacles);
        fx.screenSize = screen;
        fx.screens.add("endless", [this, setup](Scene& s) {
            GameObject& cam = s.createObject("Main Camera");
            cam.setTag("MainCamera");
            cam.transform().setPosition({0, 2, -5});
            auto& camera = cam.addComponent<Camera>();
            GameObject& start = s.createObject("StartPoint");
            start.transform().setPosition({0, 0, -8});
            auto& g = s.createObject("Generator").addComponent<SC_GroundGenerator>();
            g.mainCamera = Handle<Camera>(&camera);
            g.startPoint = Handle<GameObject>(&start);
            g.tileTemplate = Handle<SC_PlatformTile>(template_->getComponent<SC_PlatformTile>());
            g.tilesToPreSpawn = setup.tilesToPreSpawn;
            g.seed = 11;
        });
        fx.start("endless");
        fx.frames(1);
    }
    SC_GroundGenerator& gen() {
        SC_GroundGenerator* g = SC_GroundGenerator::instance.get();
        EXPECT_NE(g, nullptr);
        return *g;
    }
    std::vector<SC_PlatformTile*> tiles() {
        std::vector<SC_PlatformTile*> out;
        for (const auto& h : gen().spawnedTiles) out.push_back(h.get());
        return out;
    }
    static int activeObstacles(const SC_PlatformTile& t) {
        int n = 0;
        for (const auto& o : t.obstacles) n += o->activeSelf() ? 1 : 0;
        return n;
    }
    static Vec3 startOf(const SC_PlatformTile& t) { return t.startPoint->transform().position(); }
    static Vec3 endOf(const SC_PlatformTile& t) { return t.endPoint->transform().position(); }
    // Each tile's start where the one before it ends.
    void expectContinuous() {
        const auto t = tiles();
        for (size_t i = 1; i < t.size(); ++i) {
            const Vec3 gap = startOf(*t[i]) - endOf(*t[i - 1]);
            EXPECT_LT(glm::length(gap), 1e-3f) << "between tiles " << i - 1 << " and " << i;
        }
    }
    void press(Key k) {
        fx.engine->input().setKey(k, true);
        fx.engine->step();
        fx.engine->input().setKey(k, false);
    }
    void tap() {
        fx.engine->input().setMouseButton(0, true);
        fx.engine->step();
        fx.engine->input().setMouseButton(0, false);
    }
    std::vector<Gui::Label> labels() { return fx.engine->gui().labels(); }

    testsupport::EngineFixture fx;
    std::unique_ptr<GameObject> template_;  // outlives the screen's copies
};

}  // namespace

TEST_F(EndlessTest, TheChainIsFifteenTilesEndToStartAndTheFirstThreeAreEmpty) {
    open();
    const auto t = tiles();
    ASSERT_EQ(t.size(), 15u);
    EXPECT_EQ(SC_GroundGenerator::instance.get(), fx.scene().find("Generator")->getComponent<SC_GroundGenerator>());
    EXPECT_LT(glm::length(startOf(*t[0]) - Vec3(0, 0, -8)), 1e-4f);
    EXPECT_FLOAT_EQ(t[0]->transform().position().z, -4.0f);  // the start point minus the template's offset
    expectContinuous();
    std::vector<int> chosen(3, 0);
    for (size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i]->gameObject().parent(), &gen().gameObject());
        EXPECT_EQ(t[i]->transform().rotation(), Quat(1, 0, 0, 0));
        EXPECT_EQ(activeObstacles(*t[i]), i < 3 ? 0 : 1);
        for (int o = 0; o < 3; ++o) chosen[o] += t[i]->obstacles[o]->activeSelf() ? 1 : 0;
    }
    // Twelve random choices among three variants: more than one variant comes up.
    EXPECT_LT(*std::max_element(chosen.begin(), chosen.end()), 12);
}

TEST_F(EndlessTest, TheChainScrollsFasterByOneUnitASecondPerFiveHundredPointsWhileTheScoreGrowsAtTheBaseSpeed) {
    struct Case {
        float score;
        float speed;
    };
    for (const Case c : {Case{0, 12}, Case{250, 12.5f}, Case{500, 13}, Case{1000, 14}}) {
        SCOPED_TRACE(c.score);
        open();
        SC_GroundGenerator::gameStarted = true;
        gen().score = c.score;
        const float before = gen().transform().position().z;
        const float dt = static_cast<float>(fx.frameSeconds);
        fx.engine->step();
        EXPECT_NEAR((before - gen().transform().position().z) / dt, c.speed, 1e-3f);
        EXPECT_NEAR(gen().score - c.score, dt * 12, 1e-3f);
        EXPECT_FLOAT_EQ(gen().scrollSpeed(), c.speed + dt * 12 / 500);
    }
}

TEST_F(EndlessTest, NothingScrollsBeforeTheStartOrAfterTheEnd) {
    open();
    fx.frames(30);
    EXPECT_EQ(gen().transform().position(), Vec3(0));
    EXPECT_EQ(gen().score, 0);
    SC_GroundGenerator::gameStarted = true;
    fx.frames(30);
    gen().gameOver = true;
    const Vec3 at = gen().transform().position();
    const float score = gen().score;
    EXPECT_LT(at.z, -5.0f);
    fx.frames(30);
    EXPECT_EQ(gen().transform().position(), at);
    EXPECT_EQ(gen().score, score);
}

TEST_F(EndlessTest, RecyclingKeepsFifteenContinuousTilesAndMovesOneTileAFrameToTheEnd) {
    open();
    SC_GroundGenerator::gameStarted = true;
    const auto first = tiles();
    int recycled = 0;
    for (int frame = 0; frame < 900; ++frame) {
        const auto before = tiles();
        fx.engine->step();
        const auto after = tiles();
        ASSERT_EQ(after.size(), 15u);
        if (after == before) continue;
        // Rotated by exactly one: the front tile went to the end.
        ASSERT_EQ(std::vector<SC_PlatformTile*>(after.begin(), after.end() - 1),
                  std::vector<SC_PlatformTile*>(before.begin() + 1, before.end()))
            << "frame " << frame;
        ASSERT_EQ(after.back(), before.front());
        ++recycled;
        // A recycled tile carries an obstacle, the first three too once they come round.
        EXPECT_EQ(activeObstacles(*after.back()), 1);
        // What it left lies behind the camera; where it went is far ahead.
        EXPECT_GT(startOf(*after.back()).z, 100.0f);
    }
    expectContinuous();
    // 15 s at 12 units a second and more, over tiles 10 long.
    EXPECT_GE(recycled, 18);
    std::vector<SC_PlatformTile*> sortedFirst = first, sortedNow = tiles();
    std::sort(sortedFirst.begin(), sortedFirst.end());
    std::sort(sortedNow.begin(), sortedNow.end());
    EXPECT_EQ(sortedFirst, sortedNow) << "the same 15 tiles go round";
}

TEST_F(EndlessTest, TilesBehindTheCameraGoRoundOneAFrameWhetherOrNotTheRunIsGoing) {
    open();
    // Four tiles' ends behind the camera at once (the run has not started).
    gen().transform().translate({0, 0, -41});
    const auto before = tiles();
    for (int frame = 1; frame <= 5; ++frame) {
        fx.engine->step();
        const auto now = tiles();
        const int moved = std::min(frame, 4);
        EXPECT_EQ(now.front(), before[static_cast<size_t>(moved)]) << "frame " << frame;
    }
    expectContinuous();
    EXPECT_EQ(gen().score, 0);
}

TEST_F(EndlessTest, TheLabelsInTheirColoursAndBoxes) {
    const Vec4 red(1, 0, 0, 1), green(0, 1, 0, 1);
    struct Case {
        const char* what;
        bool started, over;
        float score;
        std::vector<std::pair<std::string, Vec4>> texts;
    };
    const Case cases[] = {
        {"before the start", false, false, 12.9f, {{"Press 'Space' to start", red}, {"Score: 12", green}}},
        {"over", true, true, 12.9f,
         {{"Game Over\nYour score is: 12\nPress 'Space' to restart", red}, {"Score: 12", green}}},
        {"running", true, false, 7.0f, {{"Score: 7", green}}},  // 7.2 once this frame has run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An odd size: the middle box's corner is at the halves rounded towards zero.
        open({}, {577, 1023});
        SC_GroundGenerator::gameStarted = c.started;
        gen().gameOver = c.over;
        gen().score = c.score;
        fx.engine->step();
        const auto l = labels();
        ASSERT_EQ(l.size(), c.texts.size());
        for (size_t i = 0; i < l.size(); ++i) {
            EXPECT_EQ(l[i].text, c.texts[i].first);
            EXPECT_EQ(l[i].colour, c.texts[i].second);
            const bool score = i + 1 == l.size();
            EXPECT_EQ(l[i].rect, score ? Vec4(5, 5, 200, 25) : Vec4(188, 411, 200, 200));
        }
    }
}

TEST_F(EndlessTest, SpaceStartsTheRunDoesNothingWhileItGoesAndAfterTheEndRestartsItAtOnce) {
    open();
    press(Key::Space);
    EXPECT_TRUE(SC_GroundGenerator::gameStarted);
    SC_GroundGenerator* first = &gen();
    fx.frames(10);
    press(Key::Space);  // running: nothing
    fx.frames(1);
    EXPECT_EQ(&gen(), first);
    EXPECT_FALSE(gen().gameOver);
    EXPECT_GT(gen().score, 0);

    gen().gameOver = true;
    press(Key::Space);  // the screen is loaded again at the end of this frame
    fx.frames(1);       // the new generator starts
    ASSERT_NE(SC_GroundGenerator::instance.get(), nullptr);
    SC_GroundGenerator& second = gen();
    EXPECT_EQ(second.spawnedTiles.size(), 15u);
    EXPECT_FALSE(second.gameOver);
    EXPECT_TRUE(SC_GroundGenerator::gameStarted);
    const float z = second.transform().position().z;
    fx.frames(1);  // without a second Space
    EXPECT_GT(second.score, 0);
    EXPECT_LT(second.transform().position().z, z);
}

TEST_F(EndlessTest, APressOfTheViewStartsAndRestartsAsSpaceDoes) {
    open();
    tap();
    EXPECT_TRUE(SC_GroundGenerator::gameStarted);
    const Handle<SC_GroundGenerator> first = SC_GroundGenerator::instance;
    gen().gameOver = true;
    tap();
    fx.frames(1);
    EXPECT_TRUE(first.get() == nullptr) << "the screen was loaded again";
    EXPECT_FALSE(gen().gameOver);
}

TEST_F(EndlessTest, WithoutTilesNothingScrollsYetTheLabelsAndSpaceWork) {
    for (int count : {0, -3}) {
        SCOPED_TRACE(count);
        open({count, 3});
        EXPECT_TRUE(gen().spawnedTiles.empty());
        EXPECT_EQ(labels().front().text, "Press 'Space' to start");
        press(Key::Space);
        EXPECT_TRUE(SC_GroundGenerator::gameStarted);
        fx.frames(30);
        EXPECT_EQ(gen().transform().position(), Vec3(0));
        EXPECT_GT(gen().score, 0);
        gen().gameOver = true;
        fx.frames(1);
        EXPECT_EQ(labels().front().text.rfind("Game Over\n", 0), 0u);
        const Handle<SC_GroundGenerator> before = SC_GroundGenerator::instance;
        press(Key::Space);
        fx.frames(1);
        EXPECT_TRUE(before.get() == nullptr) << "the screen was loaded again";
        EXPECT_TRUE(gen().spawnedTiles.empty());
    }
}

TEST_F(EndlessTest, ATileWithoutObstaclesStaysEmptyAndGoesRoundLikeTheOthers) {
    open({15, 0});
    ASSERT_EQ(tiles().size(), 15u);
    SC_GroundGenerator::gameStarted = true;
    const SC_PlatformTile* front = tiles().front();
    ASSERT_TRUE(fx.runUntil([&] { return tiles().front() != front; }, 120));
    EXPECT_EQ(tiles().back(), front);
    EXPECT_EQ(tiles().size(), 15u);
    expectContinuous();
    for (SC_PlatformTile* t : tiles()) EXPECT_TRUE(t->obstacles.empty());
}

// Every call leaves one obstacle on, chosen uniformly among all of them (the last one too).
TEST_F(EndlessTest, ARandomObstacleIsOneOfAllOfThemUniformly) {
    open({1, 4});
    SC_PlatformTile& t = *tiles().front();
    std::vector<int> count(4, 0);
    for (int i = 0; i < 4000; ++i) {
        t.ActivateRandomObstacle();
        ASSERT_EQ(activeObstacles(t), 1);
        for (int o = 0; o < 4; ++o) count[o] += t.obstacles[o]->activeSelf() ? 1 : 0;
    }
    for (int o = 0; o < 4; ++o) EXPECT_NEAR(count[o], 1000, 120) << o;
    t.DeactivateAllObstacles();
    EXPECT_EQ(activeObstacles(t), 0);
}
