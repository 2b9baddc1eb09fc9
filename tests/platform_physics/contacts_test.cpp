// Contact and trigger events: each pair enters once and exits once, both sides hear with the other
// side's object and tag, static things never meet, and listeners may destroy what they touch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/physics/physics_world.h"
#include "tests/platform_physics/physics_fixture.h"

using namespace engine;
using physics_test::PhysicsFixture;

namespace {

// Writes "<own name> <event> <other name> <other tag>" for every contact event it hears.
class Listener : public Component {
public:
    explicit Listener(std::vector<std::string>* out) : out_(out) {}
    void onCollisionEnter(const Collision& c) override {
        note("enters", c.gameObject(), c.tag());
        lastContacts = c.contacts;
        lastBody = c.rigidBody;
        lastCollider = c.collider;
    }
    void onCollisionExit(const Collision& c) override { note("leaves", c.gameObject(), c.tag()); }
    void onTriggerEnter(Collider& other) override { note("enters trigger", other.gameObject(), other.gameObject().tag()); }
    void onTriggerExit(Collider& other) override { note("leaves trigger", other.gameObject(), other.gameObject().tag()); }
    std::vector<ContactPoint> lastContacts;
    RigidBody* lastBody = nullptr;
    Collider* lastCollider = nullptr;

private:
    void note(const std::string& what, GameObject& other, const std::string& tag) {
        out_->push_back(gameObject().name() + " " + what + " " + other.name() + " " + tag);
    }
    std::vector<std::string>* out_;
};

class ContactsTest : public ::testing::Test {
protected:
    PhysicsFixture p;
    std::vector<std::string> heard;
    Listener& listen(GameObject& g) { return g.addComponent<Listener>(&heard); }
    static int count(const std::vector<std::string>& v, const std::string& line) {
        return static_cast<int>(std::count(v.begin(), v.end(), line));
    }
    // A static trigger ball of radius 0.5 at p.
    GameObject& trigger(const Vec3& at, const std::string& name = "Trigger") {
        GameObject& g = createPrimitive(p.scene(), PrimitiveType::Sphere);
        g.setName(name);
        g.setTag("Coin");
        g.transform().setPosition(at);
        g.getComponent<SphereCollider>()->isTrigger = true;
        return g;
    }
};

TEST_F(ContactsTest, ABoxLandingEntersOnceAndLeavesOnceWhenLiftedThenEntersAgain) {
    GameObject& ground = p.ground("Floor");
    GameObject& box = p.box({0, 2, 0});
    box.setTag("Crate");
    Listener& onBox = listen(box);
    listen(ground);
    p.frames(150);  // lands, bounces a little, rests
    // The side that joined the world first hears first.
    EXPECT_EQ(heard, (std::vector<std::string>{"Ground enters Box Crate", "Box enters Ground Floor"}));
    // The box's side: points on the ground's top, normals up towards the box; the other is static.
    ASSERT_FALSE(onBox.lastContacts.empty());
    EXPECT_NEAR(onBox.lastContacts[0].normal.y, 1.0f, 1e-3);
    EXPECT_NEAR(onBox.lastContacts[0].point.y, 0.0f, 0.05f);
    EXPECT_EQ(onBox.lastBody, nullptr);
    EXPECT_EQ(onBox.lastCollider, ground.getComponent<BoxCollider>());

    heard.clear();
    box.transform().setPosition({0, 3, 0});
    p.frames(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"Ground leaves Box Crate", "Box leaves Ground Floor"}));
    heard.clear();
    p.frames(100);
    EXPECT_EQ(count(heard, "Box enters Ground Floor"), 1);
    EXPECT_EQ(count(heard, "Box leaves Ground Floor"), 0);
}

TEST_F(ContactsTest, ABallThroughATriggerEntersAndLeavesItOnceAndIsNotSlowed) {
    GameObject& t = trigger({0, 0, 5});
    listen(t);
    GameObject& ball = createPrimitive(p.scene(), PrimitiveType::Sphere);
    ball.setName("Ball");
    ball.setTag("Player");
    auto& rb = ball.addComponent<RigidBody>();
    rb.setUseGravity(false);
    rb.setVelocity({0, 0, 5});
    listen(ball);
    p.frames(100);  // two seconds: from z = 0 to z = 10, through the trigger
    EXPECT_EQ(heard, (std::vector<std::string>{"Trigger enters trigger Ball Player", "Ball enters trigger Trigger Coin",
                                               "Trigger leaves trigger Ball Player",
                                               "Ball leaves trigger Trigger Coin"}));
    EXPECT_NEAR(rb.velocity().z, 5.0f, 1e-5);
    EXPECT_NEAR(rb.position().z, 10.0f, 1e-3);
}

TEST_F(ContactsTest, StaticThingsNeverMeetAndKinematicBodiesMeetOnlyTriggersAndDynamicOnes) {
    // Two overlapping static boxes, a kinematic box in a static wall and in a static trigger.
    GameObject& a = createPrimitive(p.scene(), PrimitiveType::Cube);
    a.setName("A");
    GameObject& b = createPrimitive(p.scene(), PrimitiveType::Cube);
    b.setName("B");
    b.transform().setPosition({0.5f, 0, 0});
    listen(a);
    listen(b);
    GameObject& wall = createPrimitive(p.scene(), PrimitiveType::Cube);
    wall.setName("Wall");
    wall.transform().setPosition({10, 0, 0});
    listen(wall);
    GameObject& t = trigger({10, 0, 0.8f});
    listen(t);
    GameObject& k = createPrimitive(p.scene(), PrimitiveType::Cube);
    k.setName("Kinematic");
    k.transform().setPosition({10, 0, 0.3f});
    k.addComponent<RigidBody>().setKinematic(true);
    listen(k);
    p.frames(10);
    EXPECT_EQ(heard, (std::vector<std::string>{"Trigger enters trigger Kinematic Untagged",
                                               "Kinematic enters trigger Trigger Coin"}));
}

TEST_F(ContactsTest, AListenerMayDestroyWhatItTouchesAndADestroyedColliderLeavesWithoutAnExit) {
    // A collector that destroys every trigger it enters, as a coin pick-up does.
    class Collector : public Component {
    public:
        void onTriggerEnter(Collider& other) override {
            ++collected;
            scene().destroy(other.gameObject());
        }
        int collected = 0;
    };
    for (int i = 0; i < 3; ++i) trigger({0, 0, 2.0f + 2.0f * static_cast<float>(i)}, "Coin" + std::to_string(i));
    GameObject& kept = trigger({0, 0, 20}, "Kept");
    listen(kept);
    GameObject& ball = createPrimitive(p.scene(), PrimitiveType::Sphere);
    ball.setName("Ball");
    auto& rb = ball.addComponent<RigidBody>();
    rb.setUseGravity(false);
    rb.setVelocity({0, 0, 10});
    auto& collector = ball.addComponent<Collector>();
    p.frames(210);  // up to z = 42: through every coin and the kept trigger
    EXPECT_EQ(collector.collected, 4);
    EXPECT_EQ(p.scene().find("Coin0"), nullptr);
    EXPECT_EQ(p.scene().find("Coin2"), nullptr);
    // Destroyed on entering: it heard its enter, and no exit ever comes.
    EXPECT_EQ(heard, (std::vector<std::string>{"Kept enters trigger Ball Untagged"}));
}

TEST_F(ContactsTest, ABodysObjectHearsAboutItsChildColliderAndTheOtherSideSeesThatChild) {
    p.ground();
    GameObject& root = p.scene().createObject("Robot");
    root.transform().setPosition({0, 3, 0});
    GameObject& foot = createPrimitive(p.scene(), PrimitiveType::Cube);
    foot.setName("Foot");
    foot.setParent(&root, false);
    foot.transform().setLocalPosition({0, -1, 0});
    GameObject& head = createPrimitive(p.scene(), PrimitiveType::Sphere);
    head.setName("Head");
    head.setParent(&root, false);
    head.transform().setLocalPosition({0, 1, 0});
    root.addComponent<RigidBody>().setFreezeRotation(true);
    listen(root);
    Listener& groundSide = listen(*p.scene().find("Ground"));
    p.frames(120);
    EXPECT_EQ(count(heard, "Robot enters Ground Ground"), 1);
    EXPECT_EQ(count(heard, "Ground enters Foot Untagged"), 1);
    EXPECT_EQ(groundSide.lastCollider, foot.getComponent<BoxCollider>());
    EXPECT_EQ(groundSide.lastBody, root.getComponent<RigidBody>());
    EXPECT_NEAR(root.transform().position().y, 1.5f, 0.03f);  // standing on its foot
}

TEST_F(ContactsTest, ADisabledListenerMissesWhatHappensMeanwhile) {
    p.ground();
    GameObject& box = p.box({0, 1, 0});
    Listener& l = listen(box);
    l.setEnabled(false);
    p.frames(60);
    EXPECT_TRUE(heard.empty());
    l.setEnabled(true);
    // The pair began while it was off: it is not told again, but its end is.
    p.frames(30);
    EXPECT_TRUE(heard.empty());
    box.transform().setPosition({0, 2, 0});
    p.frames(80);
    EXPECT_EQ(heard, (std::vector<std::string>{"Box leaves Ground Ground", "Box enters Ground Ground"}));
}

TEST_F(ContactsTest, WhatIsMadeAtTheStartOfAFrameMeetsNothingUntilItsMakerHasPlacedIt) {
    // A trigger and a resting body where a template stands; an instance made while the frame loop
    // hands over completions (as the asset catalogue's are), placed far away later that frame.
    GameObject& t = trigger({0, 0, 0});
    listen(t);
    GameObject& resting = p.box({0, 0, 0}, "Resting");
    PhysicsFixture::body(resting).setUseGravity(false);
    listen(resting);
    p.frames(2);
    heard.clear();  // the two of them meet each other
    auto prototype = createPrimitive(PrimitiveType::Cube);
    prototype->setName("Made");
    prototype->addComponent<RigidBody>().setUseGravity(false);
    Handle<GameObject> made;
    p.engine().mainThread().post([&] { made = Handle<GameObject>(p.scene().instantiate(*prototype)); });
    class Placer : public Component {
    public:
        Handle<GameObject>* made = nullptr;
        void update() override {
            if (GameObject* g = made->get(); g && !placed) {
                g->transform().setPosition({50, 0, 0});
                placed = true;
            }
        }
        bool placed = false;
    };
    auto& placer = p.scene().createObject("Placer").addComponent<Placer>();
    placer.made = &made;
    p.frames(3);
    ASSERT_TRUE(placer.placed);
    EXPECT_TRUE(heard.empty());
    EXPECT_NEAR(glm::length(PhysicsFixture::body(resting).velocity()), 0.0f, 1e-6);
    EXPECT_NEAR(glm::length(PhysicsFixture::body(*made.get()).velocity()), 0.0f, 1e-6);
    EXPECT_NEAR(PhysicsFixture::body(*made.get()).position().x, 50.0f, 1e-5);
    // Placed where something is, it meets it from the next frame on.
    made->transform().setPosition({0, 0, 0});
    p.frames(2);
    EXPECT_EQ(count(heard, "Trigger enters trigger Made Untagged"), 1);
    EXPECT_EQ(count(heard, "Resting enters Made Untagged"), 1);
}

TEST_F(ContactsTest, ATriggerBelowABodyTravelsWithItAndMeetsStaticThings) {
    GameObject& post = createPrimitive(p.scene(), PrimitiveType::Cube);
    post.setName("Post");
    post.transform().setPosition({10, 0, 0});
    listen(post);
    GameObject& mover = p.box({0, 0, 0}, "Mover");
    PhysicsFixture::body(mover).setUseGravity(false);
    PhysicsFixture::body(mover).setVelocity({5, 0, 0});
    GameObject& sensor = createPrimitive(p.scene(), PrimitiveType::Sphere);
    sensor.setName("Sensor");
    sensor.setParent(&mover, false);
    sensor.transform().setLocalScale(Vec3(3));  // reaches 1.5 ahead of the mover's centre
    sensor.getComponent<SphereCollider>()->isTrigger = true;
    listen(sensor);
    listen(mover);
    float enteredAt = -1;
    while (p.engine().time().time() < 2.0 && count(heard, "Post enters trigger Sensor Untagged") == 0) {
        p.frames(1);
        enteredAt = PhysicsFixture::body(mover).position().x;
    }
    ASSERT_EQ(count(heard, "Post enters trigger Sensor Untagged"), 1);
    // The sensor's front (x + 1.5) reached the post's face (9.5), the mover itself had not.
    EXPECT_NEAR(enteredAt, 8.0f, 0.15f);
    EXPECT_EQ(count(heard, "Sensor enters trigger Post Untagged"), 1);
    EXPECT_EQ(count(heard, "Mover enters trigger Post Untagged"), 1);  // the body's object hears too
    EXPECT_EQ(count(heard, "Post enters Mover Untagged"), 0);
    EXPECT_EQ(sensor.getComponent<SphereCollider>()->attachedRigidBody(), &PhysicsFixture::body(mover));
}

}  // namespace

// A level's worth of colliders joining in one frame joins as one batch: the pairs Bullet would have
// found at each insertion are all there, even with what stands still among them (a kinematic box,
// which nothing moves, in a trigger of the batch).
TEST_F(ContactsTest, ALargeBatchOfCollidersJoiningInOneFrameMeetsWhatStandsAmongIt) {
    GameObject& k = createPrimitive(p.scene(), PrimitiveType::Cube);
    k.setName("Kinematic");
    k.transform().setPosition({40, 0.5f, 0});
    k.addComponent<RigidBody>().setKinematic(true);
    listen(k);
    p.frames(2);
    heard.clear();
    // 600 floor tiles of 1 x 1 a step of 2 apart, and a trigger where the kinematic box stands.
    for (int i = 0; i < 600; ++i) {
        GameObject& tile = createPrimitive(p.scene(), PrimitiveType::Cube);
        tile.setName("Tile");
        tile.setTag("Floor");
        tile.transform().setPosition({2.0f * static_cast<float>(i % 30) - 30.0f, -0.5f, 2.0f * static_cast<float>(i / 30) - 20.0f});
        listen(tile);
    }
    GameObject& coin = trigger({40, 0.5f, 0.3f}, "Coin");
    listen(coin);
    p.frames(3);
    // The side that joined first hears first, as without a batch.
    EXPECT_EQ(heard, (std::vector<std::string>{"Kinematic enters trigger Coin Coin",
                                               "Coin enters trigger Kinematic Untagged"}));
}

// A screen of static colliders and triggers alone has nothing to simulate: Bullet is not stepped
// until a body joins, and contacts come as ever once it has.
TEST_F(ContactsTest, WithoutABodyNothingIsSimulatedAndTheFirstBodyMeetsWhatWasThere) {
    GameObject& ground = p.ground("Floor");
    listen(ground);
    GameObject& coin = trigger({0, 3, 0}, "Coin");
    listen(coin);
    for (int i = 0; i < 20; ++i) createPrimitive(p.scene(), PrimitiveType::Cube).transform().setPosition({3.0f * static_cast<float>(i), 0.5f, 5});
    p.frames(10);
    EXPECT_EQ(p.scene().physics().simulatedSteps(), 0u);
    EXPECT_TRUE(heard.empty());

    GameObject& box = p.box({0, 3, 0});
    listen(box);
    ASSERT_TRUE(p.fx.runUntil([&] { return count(heard, "Box enters Ground Floor") > 0; }, 200));
    EXPECT_GT(p.scene().physics().simulatedSteps(), 0u);
    EXPECT_EQ(count(heard, "Box enters trigger Coin Coin"), 1);
    EXPECT_EQ(count(heard, "Ground enters Box Untagged"), 1);
}
