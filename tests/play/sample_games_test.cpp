// The sample games of the backend's seed (content/seed), each played as a person finds it from its
// tile (the chosen game in "testplayer"), and the runner that a level without one gets at play time.
// A run is watched for ten simulated seconds with no input: the runner must move, and the run
// must still be going or have ended by a real contact, an obstacle against the runner after the
// run-up, not something that ends it as it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "catalogue/components/grid_view_games.h"
#include "content/screens/play_screens.h"
#include "level/level_document_reader.h"
#include "platform/engine/physics.h"
#include "play/components/runner_start.h"
#include "tests/play/play_fixture.h"

using namespace engine;
using play_test::entry;
using play_test::PlayTest;

namespace {

constexpr int kFps = 60;          // the fixture's frames a second
constexpr float kStartSpeed = 8;  // the runner's speed in the play screens
constexpr float kRunUpSeconds = 2;

// World box of every solid collider of an object and its children.
struct Box {
    Vec3 lo{0}, hi{0};
    bool touches(const Box& o, float slack) const {
        return lo.x - slack <= o.hi.x && o.lo.x - slack <= hi.x && lo.y - slack <= o.hi.y &&
               o.lo.y - slack <= hi.y && lo.z - slack <= o.hi.z && o.lo.z - slack <= hi.z;
    }
};
std::vector<Box> solidBoxes(const GameObject& g) {
    std::vector<Box> out;
    for (const Collider* c : g.getComponentsInChildren<Collider>()) {
        if (c->isTrigger) continue;
        Vec3 a, b;
        c->localBounds(a, b);
        Box box{Vec3(1e9f), Vec3(-1e9f)};
        for (int i = 0; i < 8; ++i) {
            const Vec3 w = c->gameObject().transform().transformPoint(
                {(i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z});
            box.lo = glm::min(box.lo, w);
            box.hi = glm::max(box.hi, w);
        }
        out.push_back(box);
    }
    return out;
}

// What ten seconds of a run without input came to.
struct RunOutcome {
    float startZ = 0, endZ = 0;
    bool ended = false;
    double endedAfter = 0;  // seconds from Play
    bool byObstacle = false;
};

class SampleGames : public PlayTest {
  protected:
    // Plays the chosen game: Play, then ten seconds.
    RunOutcome play(const std::string& name) {
        GridViewGames::scenenamexs = name;
        RunOutcome r;
        open(content::kPlayScreen);
        settle();
        press("btnPlay");
        fx.frames(2);  // the mover is on the runner
        GameObject* runner = fx.scene().find("RunnerPlayer");
        EXPECT_NE(runner, nullptr) << "no runner once Play is pressed";
        if (!runner) return r;
        r.startZ = runner->transform().position().z;
        for (int f = 2; f < 10 * kFps && !r.ended; ++f) {
            fx.engine->step();
            if (timeScale() != 0.0f) continue;
            r.ended = true;
            r.endedAfter = static_cast<double>(f + 1) / kFps;
            const std::vector<Box> me = solidBoxes(*runner);
            fx.scene().forEachObject([&](GameObject& g) {
                if (!g.compareTag("Obstacle") || !g.activeInHierarchy()) return;
                for (const Box& b : solidBoxes(g))
                    for (const Box& m : me)
                        if (b.touches(m, 0.05f)) r.byObstacle = true;
            });
        }
        r.endZ = runner->transform().position().z;
        return r;
    }
    void expectPlayable(const RunOutcome& r) {
        EXPECT_GT(r.endZ - r.startZ, kRunUpSeconds * kStartSpeed * 0.95f)
            << "from z " << r.startZ << " to " << r.endZ;
        if (!r.ended) {
            EXPECT_EQ(timeScale(), 1.0f);
            return;
        }
        EXPECT_GE(r.endedAfter, kRunUpSeconds) << "the run ended before its run-up was over";
        EXPECT_TRUE(r.byObstacle) << "the run ended after " << r.endedAfter
                                  << " s with no obstacle against the runner";
    }
};

std::string readSample(const std::string& file) {
    auto text = files::readFile(std::filesystem::path(PLOVIK_SAMPLE_GAMES) / file);
    EXPECT_TRUE(text) << file;
    return text ? *text : std::string();
}

}  // namespace

TEST_F(SampleGames, EverySampleCarriesARunnerAndPlaysTenSecondsWithoutInput) {
    const auto manifest = nlohmann::json::parse(readSample("seed.json"));
    ASSERT_EQ(manifest["games"].size(), 6u);
    for (const auto& game : manifest["games"]) {
        const std::string name = game["name"];
        SCOPED_TRACE(name);
        const std::string text = readSample(name + "_CustomLevel.json");
        const auto doc = LevelData::readLevelDocument(text);
        ASSERT_TRUE(doc);
        int runners = 0;
        for (const auto& o : doc->ObjectsInScene.objects) runners += o.name == "RunnerPlayer";
        EXPECT_EQ(runners, 1) << "the sample places its own runner";
        writeText(name, text);
        fx.capture.clear();
        const RunOutcome r = play(name);
        EXPECT_FALSE(fx.capture.containsSubstring("the level has no RunnerPlayer"));
        expectPlayable(r);
    }
}

// A level without a runner (a player's own, a published one) gets one at the level's start when its
// run starts: in the middle lane, a run-up of two seconds before the first thing in the lanes.
TEST_F(SampleGames, ALevelWithoutARunnerGetsOneAtItsStartWithAClearRunUp) {
    struct Case {
        const char* what;
        std::vector<LevelData::InSceneObject> level;
        float expectedZ;  // where the runner starts
    } cases[] = {
        {"houses beside the lanes only",
         {entry("House", {-4, 0, 2}), entry("House", {4, 0, 6}), entry("Coin", {0, 0, 3})},
         play::kDefaultStartZ},
        {"a fence across the lanes near the start",
         {entry("Fence", {0, 0, 3}), entry("Obstacle", {1, 0, 20}, {}, {0.5f, 1, 1}),
          entry("Tree", {-4, 0, 0})},
         3 - 0.1f - (kRunUpSeconds * kStartSpeed + 1)},
        {"a wall across the lanes behind the start ground's middle: the middle all the same",
         {entry("Fence", {0, 0, -10}), entry("House", {4, 0, 0})},
         play::kDefaultStartZ},
        {"an obstacle in the middle lane",
         {entry("Obstacle", {0, 0, 8}), entry("Plane", {0, 0, 0}, {}, {2, 1, 2})},
         8 - 0.25f - (kRunUpSeconds * kStartSpeed + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeLevel("own", c.level);
        fx.capture.clear();
        const RunOutcome r = play("own");
        EXPECT_EQ(roots("RunnerPlayer").size(), 1u);
        EXPECT_NEAR(r.startZ, c.expectedZ, 0.05f);
        EXPECT_TRUE(fx.capture.containsSubstring("the level has no RunnerPlayer: one starts at z"));
        expectPlayable(r);
    }
}

TEST_F(SampleGames, ALevelWithItsOwnRunnerPlaysThatOne) {
    writeLevel("mine", {entry("RunnerPlayer", {0, 0, -3}), entry("House", {-4, 0, 2})});
    const RunOutcome r = play("mine");
    EXPECT_EQ(roots("RunnerPlayer").size(), 1u);
    EXPECT_NEAR(r.startZ, -3, 0.05f);
    EXPECT_FALSE(fx.capture.containsSubstring("the level has no RunnerPlayer"));
}
