/*
 * Drives a RaceCheckpoints component by calling checkpointPassed directly, with no car moving,
 * while the fixture's frames supply the lap time. A lap counts after the passes 0, 1, 2 and 0
 * again, and its time goes to a best-lap file named after the track.
 */
#include <gtest/gtest.h>

#include "platform/engine/files.h"
#include "platform/vehicle.h"
#include "tests/platform_physics/physics_fixture.h"

namespace {

using namespace engine;
using platform::vehicle::RaceCheckpoints;

struct Track {
    physics_test::PhysicsFixture world;
    RaceCheckpoints* race = nullptr;
    GameObject* cps[3]{};
    GameObject* car = nullptr;
    GameObject* other = nullptr;
    explicit Track(const std::string& name = "oval") {
        GameObject& m = world.scene().createObject("Race");
        race = &m.addComponent<RaceCheckpoints>();
        race->trackName = name;
        for (int i = 0; i < 3; ++i) {
            cps[i] = &world.scene().createObject("CP" + std::to_string(i));
            race->checkpoints.emplace_back(*cps[i]);
        }
        car = &world.scene().createObject("Player");
        car->setTag("Player");
        // The tag sits on the parent, while pass() hands over this untagged child by default, so
        // the racer must be recognised from a part of it.
        world.scene().createObject("Body", car);
        other = &world.scene().createObject("Rock");
        // Gives the component a frame to start in before the first pass.
        world.frames(1);
    }
    void pass(int i, GameObject* by = nullptr) { race->checkpointPassed(*cps[i], by ? *by : car->child(0)); }
};

TEST(RaceCheckpoints, CountsLapsInOrderTimesThemAndKeepsTheBestInTheDataFolder) {
    Track t;
    t.pass(1);  // before the start line: nothing
    EXPECT_FALSE(t.race->timing());
    t.pass(0);
    EXPECT_TRUE(t.race->timing());
    t.world.frames(50);  // one second
    t.pass(2);           // out of order
    t.pass(0, t.other);  // not the racer
    t.pass(1);
    // This early return to the start neither ends the lap nor restarts its clock: the lap ends 50
    // + 50 frames after the first pass, at 0.02 s each, so 2 s.
    t.pass(0);           // skipped 2
    EXPECT_EQ(t.race->lapsCompleted(), 0);
    t.pass(2);
    t.world.frames(50);
    t.pass(0);
    ASSERT_EQ(t.race->lapsCompleted(), 1);
    EXPECT_NEAR(t.race->lapTimes()[0], 2.0f, 1e-3f);
    t.pass(1);
    t.pass(2);
    // The pass that ended the first lap also began this one, so 25 frames make 0.5 s.
    t.world.frames(25);
    t.pass(0);
    ASSERT_EQ(t.race->lapsCompleted(), 2);
    EXPECT_NEAR(t.race->lapTimes()[1], 0.5f, 1e-3f);
    EXPECT_NEAR(*t.race->bestLapTime(), 0.5f, 1e-3f);
    auto saved = files::readFile(t.world.fx.dataDir / "bestlap_oval.txt");
    ASSERT_TRUE(saved);
    EXPECT_NEAR(std::stof(*saved), 0.5f, 1e-3f);
}

TEST(RaceCheckpoints, ReadsTheBestLapBackAndNeverWritesOutsideTheDataFolder) {
    // The name holds path parts; the lap must still count.
    Track t("../evil");
    t.pass(0);
    t.pass(1);
    t.pass(2);
    t.world.frames(10);
    t.pass(0);
    EXPECT_EQ(t.race->lapsCompleted(), 1);
    EXPECT_FALSE(files::exists(t.world.fx.dataDir.parent_path() / "evil.txt"));
    EXPECT_FALSE(files::exists(t.world.fx.dataDir / "bestlap_../evil.txt"));

    Track again;
    ASSERT_TRUE(files::writeFileAtomic(again.world.fx.dataDir / "bestlap_oval.txt", "42.5"));
    // Track's own component had its frame before the file was written, so a second one is added to
    // read it.
    GameObject& m = again.world.scene().createObject("Race2");
    auto& r = m.addComponent<RaceCheckpoints>();
    r.trackName = "oval";
    again.world.frames(1);
    ASSERT_TRUE(r.bestLapTime());
    EXPECT_FLOAT_EQ(*r.bestLapTime(), 42.5f);
}

}  // namespace
