/*
 * Steps real physics scenes and checks the vehicle and camera components, then two trigger
 * components, by the state they leave behind. For the vehicle, a shared scene builds a car with
 * round numbers, and each test writes an engine speed or holds keys, runs frames and reads gear,
 * wheel torques and currentRpm. Components do their work inside frames, so fields have to be
 * filled before the frames that start them, and results are read after a step. The camera tests
 * compare exact positions computed from the player's position and an offset.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "play/components/camera_follow.h"
#include "play/components/vehicle_free.h"
#include "tests/platform_physics/physics_fixture.h"
#include "tests/platform_vehicle/car_rig.h"

namespace {

using namespace engine;
using play::VehicleFree;
using CT = VehicleFree::ControlType;

// A car standing still on the ground with six gear ratios (final drive, four forward gears,
// reverse), every frame one physics step.
struct CarScene {
    // The car's objects and the component live in this world's scene; vf merely points into it and
    // is valid as long as the world is.
    physics_test::PhysicsFixture world;
    vehicle_test::CarRig car;
    VehicleFree* vf = nullptr;
    // Fewer ratios or wheels than the defaults build a car the component should refuse. The wheels
    // argument indexes the rig's wheels, so it must not exceed their number.
    explicit CarScene(CT type, std::vector<float> ratios = {3.4f, 3.6f, 2.1f, 1.4f, 1.0f, 3.2f}, int wheels = 4) {
        vehicle_test::CarRig::ground(world.scene());
        car = vehicle_test::CarRig::make(world.scene());
        vf = &car.body->addComponent<VehicleFree>();
        vf->m_controlType = type;
        vf->gearRatios = std::move(ratios);
        for (int i = 0; i < wheels; ++i) vf->whellCols.emplace_back(*car.wheels[static_cast<size_t>(i)]);
        vf->motorTorqGraphic = platform::vehicle::AnimationCurve({{0, 20, 0, 0}, {7000, 60, 0, 0}});
        vf->maxRpm = 7000;
        vf->startEngineRpm = 800;
        vf->currentRpm = 800;
        vf->HP = 200;
        vf->nextGearRpm = 4000;
        vf->previousGearRpm = 2000;
        vf->breakPower = 1500;
        // Every field above is set before these frames, because the component starts during them
        // and judges its lists then.
        world.frames(30);  // started and settled
    }
    Input& input() { return world.engine().input(); }
    // One physics step with fixedRpm as the last step left it, and the keys pressed in its frame.
    void step(float fixed, std::initializer_list<Key> keys = {}) {
        for (Key k : keys) input().setKey(k, true);
        // Written anew before each step, so the shifting logic sees exactly this number and not
        // the speed the physics produced. The keys go up again after the frame, which makes the
        // same key in the next call a new press.
        vf->fixedRpm = fixed;
        world.frames(1);
        for (Key k : keys) input().setKey(k, false);
    }
};

TEST(VehicleFree, TheAutomaticLogicNeverShiftsAboveTheTopGearNorDownFromReverse) {
    CarScene s(CT::automatic);
    // With six ratios the gears 1 to 4 drive forward and 5 is reverse. 4500 is above nextGearRpm
    // (4000), so 3 becomes 4; the same speed in gear 4 must not lead on into 5, which would throw
    // the car into reverse.
    s.vf->gear = 3;
    s.step(4500);
    EXPECT_EQ(s.vf->gear, 4);
    s.step(4500);
    EXPECT_EQ(s.vf->gear, 4);  // n - 2 is the top
    s.step(1900);
    EXPECT_EQ(s.vf->gear, 3);  // down below previousGearRpm
    // Reverse is set by hand as a pair, the gear index and the sign. 1000 is below previousGearRpm
    // (2000) and would shift a forward gear down, but 5 has to stay, as 4 is the top forward gear.
    s.vf->gear = 5;
    s.vf->reversingGear = -1;
    s.step(1000);
    EXPECT_EQ(s.vf->gear, 5);
    EXPECT_EQ(s.vf->reversingGear, -1);
    // In the simple gearbox too (the same shifting).
    CarScene simple(CT::simple);
    simple.vf->gear = 4;
    simple.step(4500);
    EXPECT_EQ(simple.vf->gear, 4);
}

TEST(VehicleFree, SemiAutomaticDownFromGearOneIsReverseAndUpFromReverseIsNeutral) {
    CarScene s(CT::semi_automatic);
    s.vf->gear = 1;
    s.step(0, {Key::LeftControl});
    EXPECT_EQ(s.vf->gear, 5);
    EXPECT_EQ(s.vf->reversingGear, -1);
    s.step(0);
    EXPECT_EQ(s.vf->gear, 5);  // a held key acts once
    s.step(0, {Key::LeftShift});
    EXPECT_EQ(s.vf->gear, 0);
    s.step(0, {Key::LeftShift});
    EXPECT_EQ(s.vf->gear, 1);
    EXPECT_EQ(s.vf->reversingGear, 1);
    // Starting from gear 1, three of the six presses reach gear 4 and the other three must change
    // nothing.
    for (int i = 0; i < 6; ++i) s.step(0, {Key::LeftShift});
    EXPECT_EQ(s.vf->gear, 4);
}

TEST(VehicleFree, AtTheRevLimitEveryWheelBrakesWithFixedRpmAndNothingDrives) {
    // The automatic type is left out because it treats the limit differently, as checked below.
    // All wheels are driven here, so a motor torque of 0 on each of them really shows that the
    // drive was cut.
    for (CT type : {CT::simple, CT::semi_automatic, CT::manual}) {
        CarScene s(type);
        s.vf->m_tractionType = VehicleFree::TractionType::all_whell_drive;
        s.vf->gear = 2;
        s.input().setKey(Key::W, true);
        s.world.frames(20);
        // 6600 is over the limit of 6500. The brake torque then equals fixedRpm itself, 6600, and
        // not breakPower, which is 1500.
        s.step(6600);  // maxRpm - 500 = 6500
        for (auto* w : s.car.wheels) {
            EXPECT_EQ(w->brakeTorque(), 6600.0f) << static_cast<int>(type);
            EXPECT_EQ(w->motorTorque(), 0.0f) << static_cast<int>(type);
        }
        // Below it the pedals act again.
        s.step(6400);
        EXPECT_GT(s.car.wheels[0]->motorTorque(), 0.0f) << static_cast<int>(type);
        EXPECT_EQ(s.car.wheels[0]->brakeTorque(), 0.0f) << static_cast<int>(type);
    }
    // The automatic gearbox brakes with the engine instead: minus the drive torque at fixedRpm.
    CarScene a(CT::automatic);
    a.vf->gear = 4;  // the top gear: no shift up
    a.step(6600);
    EXPECT_EQ(a.vf->gear, 4);
    // Wheel 3 belongs to the wheels driven under the default traction type, which this scene
    // leaves unchanged. The torque is the negated drive torque, so it slows the car without using
    // the brakes.
    EXPECT_FLOAT_EQ(a.car.wheels[3]->motorTorque(), -a.vf->driveTorque(4, 6600));
    EXPECT_LT(a.car.wheels[3]->motorTorque(), 0.0f);
}

TEST(VehicleFree, WheelSetsOfEveryTypeAndCustomAxleListsSkipAxlesThatAreNotThere) {
    CarScene s(CT::manual);
    // Axles count from 1, and axle a gives wheels 2a - 1 and 2a - 2 in that order: axle 1 is {1,
    // 0}, axle 2 is {3, 2}. With four wheels the axles 0, 3 and -1 do not exist, so {0, 3, -1, 2}
    // leaves {3, 2}. The comparison includes the order.
    struct Case {
        int type;
        std::vector<int> axles;
        std::vector<size_t> wheels;
    } cases[] = {
        {0, {}, {0, 1}},        {1, {}, {3, 2}},        {2, {}, {0, 1, 2, 3}},
        {3, {2}, {3, 2}},       {3, {1, 2}, {1, 0, 3, 2}}, {3, {0, 3, -1, 2}, {3, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(s.vf->wheelSet(c.type, c.axles), c.wheels) << c.type;
    // Applied: drive on the custom list (2), brakes on (1, 2).
    s.vf->m_tractionType = VehicleFree::TractionType::custom_whell_drive;
    s.vf->customWheelAxle = {2};
    s.vf->m_breakType = VehicleFree::BreakType::custom_whell_drive;
    s.vf->customWheelAxleBreak = {1, 2};
    s.vf->gear = 1;
    // Both pedals are held together so that one step shows drive and brake at once. The drive must
    // reach wheels 2 and 3 alone, while brake axles 1 and 2 cover all four wheels.
    s.input().setKey(Key::W, true);
    s.input().setKey(Key::S, true);
    s.world.frames(20);
    s.step(0);
    EXPECT_EQ(s.car.wheels[0]->motorTorque(), 0.0f);
    EXPECT_EQ(s.car.wheels[1]->motorTorque(), 0.0f);
    EXPECT_GT(s.car.wheels[2]->motorTorque(), 0.0f);
    EXPECT_GT(s.car.wheels[3]->motorTorque(), 0.0f);
    for (auto* w : s.car.wheels) EXPECT_EQ(w->brakeTorque(), 1500.0f);
}

TEST(VehicleFree, TheSimpleGearboxReversesAtAStandstillAndTheBrakeThenDrivesBackwards) {
    CarScene s(CT::simple);
    s.vf->m_tractionType = VehicleFree::TractionType::all_whell_drive;
    const float z0 = s.car.body->transform().position().z;
    // At a standstill the first frame of the brake pedal selects reverse. From then on the same
    // pedal drives, so the torque is negative and the car ends more than 1 unit behind z0.
    s.input().setKey(Key::S, true);
    s.world.frames(1);
    EXPECT_EQ(s.vf->gear, 5);
    EXPECT_EQ(s.vf->reversingGear, -1);
    s.world.frames(120);
    EXPECT_EQ(s.vf->gear, 5);
    EXPECT_LT(s.car.wheels[0]->motorTorque(), 0.0f);
    EXPECT_LT(s.car.body->transform().position().z, z0 - 1.0f);
    // The gas pedal brakes in reverse.
    s.input().setKey(Key::S, false);
    s.input().setKey(Key::W, true);
    s.world.frames(1);
    // The brake has its full breakPower of 1500 in the first frame of the press.
    EXPECT_EQ(s.car.wheels[0]->brakeTorque(), 1500.0f);
}

TEST(VehicleFree, ReleasedPedalDropsTheEngineSpeedByHpPerStepButNeverBelowIdle) {
    CarScene s(CT::automatic);
    s.vf->currentRpm = 1500;
    s.step(0);
    EXPECT_FLOAT_EQ(s.vf->currentRpm, 1300);
    s.step(0);
    EXPECT_FLOAT_EQ(s.vf->currentRpm, 1100);
    // With HP at 200 the speed goes 1100, 900 and would then reach 700; startEngineRpm holds it at
    // 800 for the remaining steps.
    s.world.frames(5);
    EXPECT_FLOAT_EQ(s.vf->currentRpm, 800);
    // With the pedal it grows by HP / maxRpm times the pedal, and falls by 50 over the limit.
    s.input().setKey(Key::W, true);
    s.world.frames(30);  // the smoothed pedal is full
    const float before = s.vf->currentRpm;
    s.world.frames(1);
    // A full pedal counts as 7000 here, so one step adds 200 / 7000 * 7000 = 200. The tolerance
    // allows for rounding in the pedal and the sum.
    EXPECT_NEAR(s.vf->currentRpm - before, 200.0f / 7000.0f * 7000.0f, 1e-2f);
    // 6520 is over maxRpm - 500 = 6500, so the step takes off 50 even though the pedal is still
    // held.
    s.vf->currentRpm = 6520;
    s.world.frames(1);
    EXPECT_FLOAT_EQ(s.vf->currentRpm, 6470);
}

TEST(VehicleFree, AuthoredMistakesAreRefusedOrIgnoredInsteadOfReadingPastTheLists) {
    {
        CarScene s(CT::automatic, {3.4f, 2.0f});
        EXPECT_TRUE(s.vf->refused());
        EXPECT_TRUE(s.world.fx.capture.contains("VehicleFree on Car needs at least 3 gear ratios and 2 wheels; it stays off"));
    }
    {
        // Three ratios are enough, so the single wheel has to be the cause of this refusal.
        CarScene s(CT::automatic, {3.4f, 2.0f, 1.0f}, 1);
        EXPECT_TRUE(s.vf->refused());
    }
    {
        CarScene s(CT::manual);
        // The key at index i selects gear i + 1: Alpha5, at index 4, gives gear 5, while Alpha6
        // would give 6, past the last ratio, and leaves the gear as it was.
        s.vf->m_manual.gearKeys = {Key::Alpha1, Key::Alpha2, Key::Alpha3, Key::Alpha4, Key::Alpha5, Key::Alpha6};
        s.step(0, {Key::Alpha6});  // gear 6 of 0..5: no such gear
        EXPECT_EQ(s.vf->gear, 0);
        s.step(0, {Key::Alpha5});
        EXPECT_EQ(s.vf->gear, 5);
        EXPECT_EQ(s.vf->reversingGear, -1);
        s.step(0, {Key::Alpha2, Key::Alpha3});  // the last in the list wins
        EXPECT_EQ(s.vf->gear, 3);
        EXPECT_EQ(s.vf->reversingGear, 1);
    }
    {
        CarScene s(CT::automatic);
        // The pedal's growth divides by maxRpm, so 0 would make the engine speed infinite or not a
        // number, and it would stay so in later steps.
        s.vf->maxRpm = 0;
        s.input().setKey(Key::W, true);
        s.world.frames(10);
        EXPECT_TRUE(std::isfinite(s.vf->currentRpm));
    }
}

TEST(CameraFollow, RenamesAPlayer1ToPlayerAndFollowsItAtTheFixedOffset) {
    physics_test::PhysicsFixture world;
    GameObject& p = world.scene().createObject("Player 1");
    p.transform().setPosition({3, 0, 7});
    GameObject& cam = world.scene().createObject("Main Camera");
    cam.transform().setPosition({0, 10, 0});
    cam.transform().setEulerAngles({20, 0, 0});
    const Quat turned = cam.transform().rotation();
    auto& follow = cam.addComponent<play::CameraFollow>();
    world.frames(1);
    EXPECT_EQ(p.name(), "Player");
    EXPECT_TRUE(world.fx.capture.contains("Player player found"));
    EXPECT_EQ(follow.player.get(), &p);
    // startPosition is the camera minus the player: (0, 10, 0) - (3, 0, 7). It is recorded but
    // does not steer the camera: the position below is the player plus (0, 1, -5), whereas this
    // offset would give (2, 12, 2).
    EXPECT_EQ(follow.startPosition, Vec3(-3, 10, -7));
    p.transform().setPosition({5, 2, 9});
    world.frames(1);
    EXPECT_EQ(cam.transform().position(), Vec3(5, 3, 4));
    EXPECT_EQ(cam.transform().rotation(), turned);
}

TEST(CameraFollow, WithoutAPlayerStaysAndFindsOneThatComesLater) {
    physics_test::PhysicsFixture world;
    GameObject& cam = world.scene().createObject("Main Camera");
    cam.transform().setPosition({1, 2, 3});
    cam.addComponent<play::CameraFollow>();
    world.frames(3);
    EXPECT_EQ(cam.transform().position(), Vec3(1, 2, 3));
    GameObject& p = world.scene().createObject("Player");
    p.transform().setPosition({0, 0, 10});
    world.frames(1);
    // Again the player plus (0, 1, -5), in the first frame after the object appears, so the search
    // has to go on while no player exists.
    EXPECT_EQ(cam.transform().position(), Vec3(0, 1, 5));
    EXPECT_FALSE(world.fx.capture.containsSubstring("player found"));
}

}  // namespace

#include "play/components/check_point_event.h"
#include "play/components/detect_collision.h"
#include "play/components/x_camera_follow.h"

namespace {

TEST(xCameraFollow, KeepsItsStartingPositionAsAnOffsetFromThePlayerEveryStep) {
    physics_test::PhysicsFixture world;
    GameObject& p = world.scene().createObject("Runner");
    p.transform().setPosition({1, 0, 2});
    GameObject& cam = world.scene().createObject("Main Camera");
    cam.transform().setPosition({0, 4, -6});
    cam.addComponent<play::xCameraFollow>().player = p;
    world.frames(2);  // started, then a step
    // Unlike CameraFollow, the camera's own starting position is the offset: (0, 4, -6) + (1, 0,
    // 2) = (1, 4, -4). The second check adds it to (3, 1, 10).
    EXPECT_EQ(cam.transform().position(), Vec3(1, 4, -4));
    p.transform().setPosition({3, 1, 10});
    world.frames(1);
    EXPECT_EQ(cam.transform().position(), Vec3(3, 5, 4));
}

// A kinematic box tagged tag moved into a trigger holding detectCollision and CheckPointEvent.
TEST(TriggerComponents, APlayerTakesThePickUpAnyoneIsForwardedToTheCheckpointManager) {
    for (const char* tag : {"Player", "Untagged"}) {
        physics_test::PhysicsFixture world;
        GameObject& race = world.scene().createObject("Race");
        auto& manager = race.addComponent<platform::vehicle::RaceCheckpoints>();
        GameObject& gate = world.scene().createObject("Gate");
        auto& trigger = gate.addComponent<BoxCollider>();
        trigger.isTrigger = true;
        trigger.size = {4, 4, 1};
        gate.addComponent<play::detectCollision>();
        gate.addComponent<play::CheckPointEvent>().checkpointManager = manager;
        manager.checkpoints.emplace_back(gate);
        GameObject& box = world.box({0, 0, -5});
        box.setTag(tag);
        // The box starts at z = -5, clear of the gate, which is 1 deep around z = 0. The two
        // frames let the components start before it moves, so the entry happens while they are
        // listening.
        physics_test::PhysicsFixture::body(box).setKinematic(true);
        world.frames(2);
        physics_test::PhysicsFixture::body(box).movePosition({0, 0, 0});
        world.frames(3);
        EXPECT_EQ(world.fx.capture.count("Do something else here"), 1u) << tag;
        // Both sides are truth values: the gate must be gone exactly when the tag is "Player". The
        // log line above must come once for either tag.
        EXPECT_EQ(world.scene().find("Gate") == nullptr, std::string(tag) == "Player") << tag;
        // The manager heard of the pass; only the racer tagged "Player" counts for it.
        EXPECT_EQ(manager.timing(), std::string(tag) == "Player") << tag;
    }
}

}  // namespace
