// The runner's track: segments 19.9 apart from z = 20, spawned ahead of the player and removed
// behind it, a repeatable choice among the templates; the Destroyer's trigger, the timed
// self-removal and the spinning coins.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "play/components/destroy_object_free.h"
#include "play/components/destroyer.h"
#include "play/components/obstacle_spawner.h"
#include "play/components/rotate_coins.h"
#include "play/components/spawn_obs.h"
#include "platform/engine.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// Drives the track spawner through a test engine that advances one fixed physics step per frame,
// and judges it by its public list of objects, oldest first. A spawner is built on an inactive
// object, given its fields, and begins only when start() activates it and runs one frame. The
// tests then hand it a player, move that player by hand and step frames to see what is added and
// removed. zs() and names() flatten the list for comparison. The last test uses an engine of its
// own for the timed removal and the spinning coin.
class SpawnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.frameSeconds = Time::kFixedDeltaTime;
        fx.screens.add("track", [](Scene&) {});
        fx.start("track");
        for (const char* name : {"SegmentA", "SegmentB", "SegmentC"}) {
            auto t = GameObject::create(name);
            templates.push_back(std::move(t));
        }
        ground = &fx.scene().createObject("StartGround");
        runner = &fx.scene().createObject("Runner");
    }
    template <class S = ObstacleSpawner>
    S& spawner(int onStart = 3, bool withTemplates = true) {
        GameObject& g = fx.scene().createObject("ObstacleSpawner");
        // Inactive while it is configured, so that the component starts with its templates,
        // distances and seed already in place.
        g.setActive(false);
        auto& s = g.addComponent<S>();
        if (withTemplates)
            for (auto& t : templates) s.templates.emplace_back(t.get());
        s.templates_on_start = onStart;
        s.StartGround = Handle<GameObject>(ground);
        s.min_distance_to_spawn_new_one = 60;
        s.min_distance_to_delete_first = 30;
        s.seed = 7;
        return s;
    }
    void start(ObstacleSpawner& s) {
        s.gameObject().setActive(true);
        fx.frames(1);
    }
    static std::vector<float> zs(const ObstacleSpawner& s) {
        std::vector<float> out;
        // An entry whose object is gone gives a z far from any real segment, so a comparison fails
        // plainly instead of dereferencing an empty handle.
        for (const auto& h : s.instanciated_objects) out.push_back(h ? h->transform().position().z : -1e9f);
        return out;
    }
    static std::vector<std::string> names(const ObstacleSpawner& s) {
        std::vector<std::string> out;
        for (const auto& h : s.instanciated_objects) out.push_back(h ? h->name() : "<gone>");
        return out;
    }

    testsupport::EngineFixture fx;
    std::vector<std::unique_ptr<GameObject>> templates;  // outlive the screen's copies
    GameObject* ground = nullptr;
    GameObject* runner = nullptr;
};

}  // namespace

TEST_F(SpawnerTest, TheStartGroundComesFirstThenSegmentsNineteenPointNineApartFromTwenty) {
    ObstacleSpawner& s = spawner(3);
    start(s);
    const std::vector<float> z = zs(s);
    ASSERT_EQ(z.size(), 4u);
    EXPECT_EQ(s.instanciated_objects[0].get(), ground);
    EXPECT_FLOAT_EQ(z[1], 20.0f);
    EXPECT_FLOAT_EQ(z[2], 39.9f);
    EXPECT_FLOAT_EQ(z[3], 59.8f);
    // The place for the next segment, not the last one's: 20 + 3 * 19.9 = 79.7.
    EXPECT_FLOAT_EQ(s.last_position, 79.7f);
    // Refers to the newest copy in the track, not to the template it was made from.
    EXPECT_EQ(s.last_template.get(), s.instanciated_objects[3].get());
    for (size_t i = 1; i < 4; ++i) {
        const GameObject& g = *s.instanciated_objects[i];
        EXPECT_EQ(g.parent(), nullptr);  // a root of the screen
        EXPECT_EQ(g.transform().position().x, 0.0f);
        EXPECT_EQ(g.transform().rotation(), Quat(1, 0, 0, 0));
    }
}

TEST_F(SpawnerTest, WithAPlayerItSpawnsOneAheadAndRemovesOneBehindPerFrame) {
    ObstacleSpawner& s = spawner(3);
    start(s);
    fx.frames(3);
    EXPECT_EQ(s.instanciated_objects.size(), 4u);  // no player: nothing happens
    s.player = Handle<GameObject>(runner);
    fx.frames(1);  // the last segment (59.8) is less than 60 ahead of z = 0: one more at 79.7
    ASSERT_EQ(s.instanciated_objects.size(), 5u);
    EXPECT_FLOAT_EQ(zs(s).back(), 79.7f);
    fx.frames(3);  // 79.7 ahead is enough; the start ground (z = 0) is not 30 behind
    EXPECT_EQ(s.instanciated_objects.size(), 5u);

    // 30.5 meets both conditions in one frame: the ground at 0 is more than 30 behind, and the
    // last segment is only 79.7 - 30.5 = 49.2 ahead, under 60.
    runner->transform().setPosition({0, 0, 30.5f});
    fx.capture.clear();
    // Taken before the frame that destroys the ground, because the raw pointer could not be asked
    // afterwards whether its object still exists.
    const Handle<GameObject> startGround(ground);
    fx.frames(1);  // one more ahead (99.6), and the start ground, 30.5 behind, goes
    // The two texts match the list's length after each change, 5 + 1 and then 6 - 1, so the spawn
    // comes before the removal.
    EXPECT_EQ(fx.capture.texts(), (std::vector<std::string>{"6", "5"}));
    EXPECT_FALSE(startGround.alive());
    EXPECT_FLOAT_EQ(zs(s).front(), 20.0f);
    EXPECT_FLOAT_EQ(zs(s).back(), 99.6f);

    // Far ahead at once: still one spawn and one removal a frame.
    runner->transform().setPosition({0, 0, 300});
    // At 300 all five segments are over 30 behind, yet only the one at 20 goes, and a single new
    // one appears at 99.6 + 19.9 = 119.5.
    fx.frames(1);
    EXPECT_EQ(s.instanciated_objects.size(), 5u);
    EXPECT_FLOAT_EQ(zs(s).front(), 39.9f);
    EXPECT_FLOAT_EQ(zs(s).back(), 119.5f);
}

TEST_F(SpawnerTest, WithoutTemplatesNothingIsSpawnedAndAnEmptyListRemovesNothing) {
    ObstacleSpawner& s = spawner(3, false);
    s.StartGround = nullptr;
    start(s);
    ASSERT_EQ(s.instanciated_objects.size(), 1u);  // the (missing) start ground's entry
    s.player = Handle<GameObject>(runner);
    fx.frames(2);
    EXPECT_TRUE(s.instanciated_objects.empty());  // the empty entry was dropped as passed
    // With no template to copy, the next place stays at its initial value and does not move on by
    // 19.9.
    EXPECT_FLOAT_EQ(s.last_position, 20.0f);
    fx.capture.clear();
    // The list is already empty here, so the call has to return without removing or logging.
    s.RemoveFirst();
    EXPECT_TRUE(fx.capture.lines().empty());
}

TEST_F(SpawnerTest, ASpawnerThatSpawnedNothingAtTheStartSpawnsOnceItHasAPlayer) {
    ObstacleSpawner& s = spawner(0);
    start(s);
    ASSERT_EQ(s.instanciated_objects.size(), 1u);
    s.player = Handle<GameObject>(runner);
    fx.frames(1);
    // There is no earlier segment to measure the distance from, yet the first frame with a player
    // adds one at the initial place.
    ASSERT_EQ(s.instanciated_objects.size(), 2u);
    EXPECT_FLOAT_EQ(zs(s)[1], 20.0f);
}

TEST_F(SpawnerTest, TheSameSeedChoosesTheSameTemplatesAndSpawnObsSaysLuakuEveryFrame) {
    ObstacleSpawner& a = spawner(12);
    start(a);
    SpawnObs& b = spawner<SpawnObs>(12);
    // Starts after a has made its twelve choices, so equal names mean that b begins the sequence
    // again from the seed and does not continue a's.
    start(b);
    EXPECT_EQ(names(a), names(b));
    std::vector<std::string> kinds = names(a);
    // The first entry is the shared start ground; dropping it leaves only names that come from
    // templates.
    kinds.erase(kinds.begin());
    EXPECT_GT(std::set<std::string>(kinds.begin(), kinds.end()).size(), 1u);  // it does choose
    fx.capture.clear();
    fx.frames(3);
    // Both spawners run during these frames, so three lines in three frames come from SpawnObs
    // alone, one a frame.
    EXPECT_EQ(fx.capture.count("luaku"), 3u);
}

TEST_F(SpawnerTest, ADestroyerRemovesTheOldestSegmentForWhateverEntersIt) {
    ObstacleSpawner& s = spawner(3);
    start(s);
    GameObject& zone = fx.scene().createObject("Destroyer");
    auto& trigger = zone.addComponent<BoxCollider>();
    trigger.isTrigger = true;
    trigger.size = {4, 4, 1};
    zone.addComponent<Destroyer>().obstacleSpawner = Handle<ObstacleSpawner>(&s);
    GameObject& thing = fx.scene().createObject("Anything");
    thing.addComponent<SphereCollider>();
    auto& body = thing.addComponent<RigidBody>();
    body.setUseGravity(false);
    thing.transform().setPosition({0, 0, -3});
    // The zone reaches 0.5 either side of z = 0, so from -3 at speed 5 the centre meets its near
    // face after 2.5 / 5 = 0.5 seconds, well inside the frame limit below.
    body.setVelocity({0, 0, 5});
    // No player is set, so the spawner's own distance check removes nothing; the drop from 4
    // entries to 3 is the trigger's doing.
    ASSERT_TRUE(fx.runUntil([&] { return s.instanciated_objects.size() == 3; }, 120));
    EXPECT_FLOAT_EQ(zs(s).front(), 20.0f);
}

TEST(TimedAndSpinning, AnObjectRemovesItselfAfterItsTimeAndACoinTurnsAboutTheWorldsUp) {
    testsupport::EngineFixture fx;
    fx.frameSeconds = 0.05;
    fx.screens.add("s", [](Scene&) {});
    fx.start("s");
    GameObject& temporary = fx.scene().createObject("Spark");
    EXPECT_EQ(temporary.addComponent<DestroyObjectFree>().time, 10.0f);
    const Handle<GameObject> h(temporary);
    GameObject& coin = fx.scene().createObject("Coin");
    coin.transform().setEulerAngles({90, 0, 0});  // a disc standing up, tilted its own way
    coin.addComponent<RotateCoins>().rotationSpeed = 90;
    fx.frames(20);  // one second
    // One second at 90 degrees a second. The turn is multiplied on the left, which makes it about
    // the world's up axis; on the right it would be about the coin's own tilted axis.
    EXPECT_LT(angleBetween(coin.transform().rotation(), angleAxis(90, kUp) * quatFromEuler({90, 0, 0})), 0.5f);
    fx.frames(170);  // 9.5 s in all
    EXPECT_TRUE(h.alive());
    // 202 frames of 0.05 make 10.1 seconds, just past the default time of 10.
    fx.frames(12);
    EXPECT_FALSE(h.alive());
    fx.engine->time().setTimeScale(0);
    // With time scaled to zero the turn per frame is zero, so the rotation must stay exactly
    // equal, not merely close.
    const Quat frozen = coin.transform().rotation();
    fx.frames(10);
    EXPECT_EQ(coin.transform().rotation(), frozen);
    fx.engine->time().setTimeScale(1);
}
