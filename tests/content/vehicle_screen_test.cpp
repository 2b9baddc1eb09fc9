/*
 * Drives the game's car through its screens frame by frame and checks how it moves, how laps are
 * counted and what the screen shows. One helper loads the vehicle screen with the built-in levels
 * and lets the car settle, and the keyboard tests, the lap test and the on-screen pedal test each
 * start from it. The last test registers the app's whole screen list instead and reaches the car
 * through a level's page. Input is held as state, so a key or pad stays pressed across frames
 * until it is released. Time advances only through the fixture's frames, which lets durations be
 * given as frame counts.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "catalogue/components/grid_view_games.h"
#include "content/levels/built_in_levels.h"
#include "content/screen_list.h"
#include "level/level_document_reader.h"
#include "level/level_document_writer.h"
#include "content/screens/vehicle_screen.h"
#include "platform/engine/files.h"
#include "platform/vehicle.h"
#include "play/components/vehicle_free.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine;

// The Vehicle screen under the manual clock at 60 frames a second, driven from the keyboard.
struct VehicleRun {
    testsupport::EngineFixture fx;
    testsupport::AppParts parts;
    VehicleRun() {
        fx.create();
        // The levels go into the data folder before the screen loads, because the checks below
        // expect the car and four checkpoints to exist after 30 frames.
        EXPECT_TRUE(content::installBuiltInLevels(level::DataFolder(fx.dataDir)));
        parts.wire(*fx.engine, fx.dataDir);
        fx.screens.add(content::kVehicleScreen, [this](Scene& s) { content::buildVehicleScreen(s, *parts.services); });
        fx.engine->loadScreenNow(content::kVehicleScreen);
        fx.frames(30);  // the level is built, the car settles on its wheels
        EXPECT_NE(fx.scene().find("Car"), nullptr);
        EXPECT_EQ(race().checkpoints.size(), 4u);
    }
    Input& input() { return fx.engine->input(); }
    // Looked up by name on every call and dereferenced unchecked, so it may only be used once the
    // level is built.
    GameObject& car() { return *fx.scene().find("Car"); }
    play::VehicleFree& drive() { return *car().getComponent<play::VehicleFree>(); }
    platform::vehicle::RaceCheckpoints& race() {
        return *fx.scene().find("RaceCheckpoints")->getComponent<platform::vehicle::RaceCheckpoints>();
    }
    // Ground speed: the multiplication zeroes the vertical part, so bouncing on the suspension
    // does not count.
    float speed() { return glm::length(car().getComponent<RigidBody>()->velocity() * Vec3(1, 0, 1)); }
    // Steers for the next checkpoint and keeps the speed near cruise, for one frame.
    void autopilot(float cruise) {
        // Steering comes from the sine of the angle between the car's heading and the direction to
        // the checkpoint on the ground plane. Facing +z with the target towards +x, the cross
        // product's y is 1, so D is held; within 0.05 either way (about 3 degrees) both keys are
        // released.
        const Vec3 target = race().checkpoints[static_cast<size_t>(race().nextCheckpoint())]->transform().position();
        const Vec3 forward = car().transform().rotation() * Vec3(0, 0, 1);
        Vec3 to = target - car().transform().position();
        to.y = 0;
        const float side = glm::cross(forward, glm::normalize(to)).y;  // > 0: the target is to the right
        input().setKey(Key::D, side > 0.05f);
        input().setKey(Key::A, side < -0.05f);
        // With a cruise of 14 the gas is held below 14 and the brake above 18; in between the car
        // coasts, so the two pedals do not alternate every frame.
        input().setKey(Key::W, speed() < cruise);
        input().setKey(Key::S, speed() > cruise + 4);
        fx.frames(1);
    }
};

TEST(VehicleScreen, TenSecondsOfGasDriveAlongTheTrackShiftingUpAndTheBrakeStopsTheCar) {
    VehicleRun run;
    const Vec3 start = run.car().transform().position();
    EXPECT_EQ(run.drive().gear, 0);
    run.input().setKey(Key::W, true);
    // Holds each change of gear once: frames reading 0, 0, 1, 1, 2 leave 0, 1, 2. A shift down or
    // a skipped gear therefore breaks the +1 check below.
    std::vector<int> gears;
    for (int i = 0; i < 600; ++i) {
        run.fx.frames(1);
        if (gears.empty() || gears.back() != run.drive().gear) gears.push_back(run.drive().gear);
    }
    const Vec3 moved = run.car().transform().position() - start;
    EXPECT_GT(moved.z, 60.0f);
    EXPECT_LT(std::abs(moved.x), 2.0f);  // straight up the east side of the ring
    ASSERT_GE(gears.size(), 3u);
    EXPECT_EQ(gears[0], 0);  // neutral, engaged, then one gear up at a time
    for (size_t i = 1; i < gears.size(); ++i) EXPECT_EQ(gears[i], gears[i - 1] + 1) << i;
    EXPECT_GE(gears.back(), 3);
    EXPECT_TRUE(run.race().timing());  // the start line was crossed

    run.input().setKey(Key::W, false);
    // S stays held through the last 30 frames too, so the final check also shows that a held brake
    // does not set the stopped car moving backwards.
    run.input().setKey(Key::S, true);
    run.fx.frames(300);
    EXPECT_LT(run.speed(), 0.3f);
    const Vec3 stopped = run.car().transform().position();
    run.fx.frames(30);
    EXPECT_LT(glm::length(run.car().transform().position() - stopped), 0.05f);
}

struct LapResult {
    Vec3 position;
    Quat rotation;
    int laps;
    float lap;
};

LapResult driveALap() {
    VehicleRun run;
    // Gives up after 5400 frames, 90 seconds of game time, so a car that gets stuck fails the lap
    // count instead of hanging the test.
    int frames = 0;
    while (run.race().lapsCompleted() == 0 && frames++ < 60 * 90) run.autopilot(14);
    for (int i = 0; i < 60; ++i) run.autopilot(14);
    LapResult r{run.car().transform().position(), run.car().transform().rotation(), run.race().lapsCompleted(), 0};
    // Without a completed lap the time stays 0 and the list is not indexed; the caller then stops
    // at its check of the lap count.
    if (r.laps > 0) r.lap = run.race().lapTimes()[0];
    auto saved = files::readFile(run.fx.dataDir / "bestlap_ring.txt");
    EXPECT_TRUE(saved);
    return r;
}

TEST(VehicleScreen, ALapRoundTheCheckpointsIsCountedAndTheSameDriveEndsAtTheSamePose) {
    const LapResult a = driveALap();
    ASSERT_EQ(a.laps, 1);
    EXPECT_GT(a.lap, 10.0f);
    EXPECT_LT(a.lap, 60.0f);
    // A second run on a fresh engine, compared exactly and without tolerance: any dependence on
    // real time or on state left by the first run would show as a difference.
    const LapResult b = driveALap();
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.rotation, b.rotation);
    EXPECT_EQ(a.lap, b.lap);
}

}  // namespace

namespace {

TEST(VehicleScreen, TheOnScreenPedalsAndSteeringHoldTheirAxesWhilePressed) {
    VehicleRun run;
    struct Case {
        const char* pad;
        // The axis names are matched as strings, so "BreakPedal" has to stay spelled as it is
        // although its pad is called "BrakePedal".
        const char* axis;
        float value;
    } cases[] = {{"GasPedal", "GasPedal", 1}, {"BrakePedal", "BreakPedal", 1}, {"SteerLeft", "Horizontal", -1},
                 {"SteerRight", "Horizontal", 1}};
    for (const Case& c : cases) {
        GameObject& pad = *run.fx.scene().find(c.pad);
        run.fx.engine->sendPointer(pad, PointerEvent{}, PointerKind::Down);
        // Half a second held, enough for the smoothed axis to reach its full value as well as the
        // raw one.
        run.fx.frames(30);
        EXPECT_EQ(run.input().getAxisRaw(c.axis), c.value) << c.pad;
        EXPECT_EQ(run.input().getAxis(c.axis), c.value) << c.pad;
        run.fx.engine->sendPointer(pad, PointerEvent{}, PointerKind::Up);
        // Read with no frame in between, so the release must clear the raw axis at once. The two
        // steering pads share one axis, and a leftover value would spill into the next case.
        EXPECT_EQ(run.input().getAxisRaw(c.axis), 0) << c.pad;
    }
    const float z = run.car().transform().position().z;
    run.fx.engine->sendPointer(*run.fx.scene().find("GasPedal"), PointerEvent{}, PointerKind::Down);
    run.fx.frames(120);
    EXPECT_GT(run.car().transform().position().z, z + 3);
}

}  // namespace

// A published level that holds the car is offered in the vehicle mode on its page: Drive beside
// Play opens "Drive", where that level's car is driven and Back leads to the page; a level without
// one keeps Play alone.
TEST(DriveALevel, APageOffersDriveForALevelWithTheCarAndItsCarIsDriven) {
    testsupport::EngineFixture fx;
    testsupport::AppParts parts;
    fx.screenSize = {576, 1024};
    fx.create();
    ASSERT_TRUE(content::installBuiltInLevels(level::DataFolder(fx.dataDir)));
    parts.wire(*fx.engine, fx.dataDir);
    content::registerScreens(fx.screens, *parts.services);
    const level::DataFolder folder(fx.dataDir);
    // The ring as somebody's published game, and a level without the car.
    std::string ring;
    for (const content::BuiltInLevel& l : content::builtInLevels())
        if (l.name == content::kVehicleLevel) ring = l.document;
    ASSERT_FALSE(ring.empty());
    ASSERT_TRUE(files::writeFileAtomic(*folder.downloadedLevel("mydrive"), ring));
    ASSERT_TRUE(files::writeFileAtomic(*folder.downloadedLevel("walk"),
                                       R"({"LevelName":"walk","ObjectsInScene":{"objects":[{"name":"House","transform":{"position":{"x":0,"y":0,"z":4},"rotation":{"x":0,"y":0,"z":0},"localScale":{"x":1,"y":1,"z":1}}}]}})"));
    // A button that is missing and one that is inactive both count as not shown.
    const auto shown = [&](const char* name) {
        GameObject* g = fx.scene().find(name);
        return g && g->activeInHierarchy();
    };
    // This static names the level for the page and for the drive screen, so it is set before each
    // load; it also outlives the screens.
    GridViewGames::scenenamexs = "walk";
    ASSERT_TRUE(fx.engine->loadScreenNow("GameView"));
    fx.frames(2);
    EXPECT_FALSE(shown("DriveButton"));
    EXPECT_EQ(fx.scene().find("PlayButton")->getComponent<RectTransform>()->sizeDelta.x, 400);

    GridViewGames::scenenamexs = "mydrive";
    ASSERT_TRUE(fx.engine->loadScreenNow("GameView"));
    fx.frames(2);
    ASSERT_TRUE(shown("DriveButton"));
    ASSERT_TRUE(fx.engine->eventSystem().tap(*fx.scene().find("DriveButton")));
    ASSERT_TRUE(fx.runUntil([&] { return fx.scene().name() == content::kDriveScreen; }, 120));
    // The switch of screen and the arrival of the car are awaited separately, since the level may
    // still be building when the new screen is already current.
    ASSERT_TRUE(fx.runUntil([&] { return fx.scene().find("Car") != nullptr; }, 60));
    fx.frames(30);
    EXPECT_EQ(fx.scene().find("RaceCheckpoints")->getComponent<platform::vehicle::RaceCheckpoints>()->checkpoints.size(), 4u);
    GameObject& car = *fx.scene().find("Car");
    const Vec3 start = car.transform().position();
    fx.engine->input().setKey(Key::W, true);
    fx.frames(180);
    EXPECT_GT(glm::length(car.transform().position() - start), 5.0f);
    fx.engine->input().setKey(Key::W, false);
    EXPECT_EQ(fx.scene().find("LapCounter")->getComponent<Text>()->text, "Lap 1");
    ASSERT_TRUE(fx.engine->eventSystem().tap(*fx.scene().find("BackButton")));
    EXPECT_TRUE(fx.runUntil([&] { return fx.scene().name() == "GameView"; }, 10));

    // The car without the ring's gates: driven freely, no lap to time.
    auto level = LevelData::readLevelDocument(ring);
    ASSERT_TRUE(level);
    // Removes every checkpoint by name and keeps the rest, so the same ring with its car becomes a
    // level without laps.
    std::erase_if(level->ObjectsInScene.objects, [](const auto& o) { return o.name == "Checkpoint"; });
    ASSERT_TRUE(files::writeFileAtomic(*folder.downloadedLevel("free"), LevelData::writeLevelDocument(*level)));
    GridViewGames::scenenamexs = "free";
    ASSERT_TRUE(fx.engine->loadScreenNow(content::kDriveScreen));
    ASSERT_TRUE(fx.runUntil([&] { return fx.scene().find("Car") != nullptr; }, 60));
    fx.frames(2);
    EXPECT_EQ(fx.scene().find("LapCounter")->getComponent<Text>()->text, "Free drive");
    EXPECT_EQ(fx.scene().find("LapTime")->getComponent<Text>()->text, "No checkpoints in this level");
}
