// Rigid bodies: gravity, velocities, kinematic and dynamic moves, moves by the transform, the fixed
// step under the time scale, and the interpolated poses objects show between steps.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform_physics/physics_fixture.h"

using namespace engine;
using physics_test::PhysicsFixture;

namespace {

// Counts fixed steps and remembers the body's simulated height at each.
class StepCounter : public Component {
public:
    void fixedUpdate() override {
        ++steps;
        lastDelta = time().deltaTime();
    }
    int steps = 0;
    float lastDelta = 0;
};

// y after n steps of dt under gravity g from rest, as a semi-implicit Euler step moves it.
float fallen(float y0, int n, float dt = Time::kFixedDeltaTime, float g = -9.81f) {
    return y0 + g * dt * dt * static_cast<float>(n) * static_cast<float>(n + 1) * 0.5f;
}

TEST(RigidBody, FallsUnderGravityStepByStepAndNotWithoutIt) {
    PhysicsFixture p;
    GameObject& falling = p.box({0, 100, 0}, "Falling");
    GameObject& floating = p.box({5, 100, 0}, "Floating");
    PhysicsFixture::body(floating).setUseGravity(false);
    p.frames(50);
    EXPECT_NEAR(PhysicsFixture::body(falling).position().y, fallen(100, 50), 1e-3);
    EXPECT_NEAR(PhysicsFixture::body(falling).velocity().y, -9.81f * 50 * 0.02f, 1e-3);
    EXPECT_FLOAT_EQ(PhysicsFixture::body(floating).position().y, 100.0f);
    // Every frame here ends right on a step, so the object shows the pose of the step before.
    EXPECT_NEAR(falling.transform().position().y, fallen(100, 49), 1e-3);
}

TEST(RigidBody, RestsOnTheGroundAndFallsAsleep) {
    PhysicsFixture p;
    p.ground();
    GameObject& b = p.box({0, 3, 0});
    p.frames(200);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(glm::length(PhysicsFixture::body(b).velocity()), 0.0f, 1e-3);
    EXPECT_TRUE(PhysicsFixture::body(b).isSleeping());
    // A push wakes it.
    PhysicsFixture::body(b).addForce({3, 0, 0}, ForceMode::VelocityChange);
    EXPECT_FALSE(PhysicsFixture::body(b).isSleeping());
    p.frames(1);
    EXPECT_NEAR(PhysicsFixture::body(b).position().x, 3.0f * 0.02f, 1e-3);
}

TEST(RigidBody, ForceModesChangeVelocityAsTheyShould) {
    struct Case {
        ForceMode mode;
        Vec3 amount;
        float mass;
        float expectedVx;  // after one step of 0.02 s
    };
    const Case cases[] = {
        {ForceMode::VelocityChange, {3, 0, 0}, 2, 3.0f},
        {ForceMode::Impulse, {3, 0, 0}, 2, 1.5f},
        {ForceMode::Force, {100, 0, 0}, 2, 100.0f / 2 * 0.02f},
        {ForceMode::Acceleration, {100, 0, 0}, 2, 100.0f * 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PhysicsFixture p;
        GameObject& b = p.box({0, 0, 0});
        RigidBody& rb = PhysicsFixture::body(b);
        rb.setUseGravity(false);
        rb.setMass(c.mass);
        rb.addForce(c.amount, c.mode);
        p.frames(1);
        EXPECT_NEAR(rb.velocity().x, c.expectedVx, 1e-4);
        // A force lasts one step.
        p.frames(1);
        EXPECT_NEAR(rb.velocity().x, c.expectedVx, 1e-4);
    }
}

TEST(RigidBody, SettingsAndVelocityGivenBeforeJoiningCountWhenItJoins) {
    PhysicsFixture p;
    auto detached = createPrimitive(PrimitiveType::Sphere);
    auto& rb = detached->addComponent<RigidBody>();
    rb.setUseGravity(false);
    rb.setVelocity({0, 0, 5});
    rb.addForce({0, 0, 1}, ForceMode::VelocityChange);
    GameObject& g = p.scene().adopt(std::move(detached));
    p.frames(10);
    EXPECT_NEAR(rb.position().z, 6.0f * 10 * 0.02f, 1e-4);
    EXPECT_FLOAT_EQ(g.transform().position().y, 0.0f);
}

TEST(RigidBody, KinematicMovesArriveExactlyAndPushWhatIsInTheWay) {
    PhysicsFixture p;
    GameObject& pusher = p.box({0, 0.5f, 0}, "Pusher");
    RigidBody& kb = PhysicsFixture::body(pusher);
    kb.setKinematic(true);
    GameObject& pushed = p.box({1.6f, 0.5f, 0}, "Pushed");
    PhysicsFixture::body(pushed).setUseGravity(false);
    class Mover : public Component {
    public:
        void fixedUpdate() override {
            auto* rb = gameObject().getComponent<RigidBody>();
            rb->movePosition(rb->position() + Vec3(2.0f * time().deltaTime(), 0, 0));
        }
    };
    pusher.addComponent<Mover>();
    p.frames(1);   // the mover starts after this frame's step
    p.frames(25);  // half a second at 2 m/s
    EXPECT_NEAR(kb.position().x, 1.0f, 1e-4);
    EXPECT_NEAR(kb.velocity().x, 2.0f, 1e-3);  // the velocity of its move
    EXPECT_NEAR(pusher.transform().position().x, 1.0f - 0.04f, 1e-4);  // shown a step late
    // The free box was in the way after 0.3 s and has been pushed ahead of the pusher.
    EXPECT_GT(pushed.transform().position().x, 1.6f + 0.1f);
    EXPECT_GE(pushed.transform().position().x, pusher.transform().position().x + 0.95f);
    // A kinematic body that is not moved stands still.
    pusher.getComponent<Mover>()->setEnabled(false);
    p.frames(2);
    EXPECT_NEAR(kb.velocity().x, 0.0f, 1e-5);
    EXPECT_NEAR(kb.position().x, 1.0f, 1e-4);
}

TEST(RigidBody, DynamicMovePositionPutsItThereAndKeepsItsVelocity) {
    PhysicsFixture p;
    GameObject& b = p.box({0, 10, 0});
    RigidBody& rb = PhysicsFixture::body(b);
    p.frames(5);
    const float vy = rb.velocity().y;
    rb.movePosition({3, 10, 0});
    p.frames(1);
    // Put at (3, 10, 0), then one more step of falling.
    EXPECT_NEAR(rb.position().x, 3.0f, 1e-5);
    EXPECT_NEAR(rb.position().y, 10.0f + (vy - 9.81f * 0.02f) * 0.02f, 1e-4);
    EXPECT_NEAR(rb.velocity().y, vy - 9.81f * 0.02f, 1e-4);
}

TEST(RigidBody, MovingTheTransformMovesTheBodyByAsMuchAndKeepsItsVelocity) {
    PhysicsFixture p(1.0 / 60.0);  // interpolated poses: the object shows less than the body
    GameObject& b = p.box({0, 0, 0});
    RigidBody& rb = PhysicsFixture::body(b);
    rb.setUseGravity(false);
    rb.setVelocity({0, 0, 3});
    p.frames(7);
    const Vec3 shown = b.transform().position();
    const Vec3 simulated = rb.position();
    ASSERT_GT(simulated.z, shown.z);  // one step ahead of what it shows
    // Snap x, as a lane change does, keeping the shown y and z.
    b.transform().setPosition({1, shown.y, shown.z});
    EXPECT_NEAR(rb.position().x, 1.0f, 1e-5);
    EXPECT_NEAR(rb.position().z, simulated.z, 1e-5);  // no step lost along the run
    EXPECT_NEAR(rb.velocity().z, 3.0f, 1e-5);
    p.frames(1);
    EXPECT_NEAR(b.transform().position().x, 1.0f, 1e-5);
}

TEST(RigidBody, FrozenRotationStaysUprightWhenKnocked) {
    // A ball thrown at the top of a standing post tips a free post over; a frozen one slides.
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen);
        PhysicsFixture p;
        p.ground();
        GameObject& post = p.box({0, 1, 0}, "Post");
        post.transform().setLocalScale({0.5f, 2, 0.5f});
        PhysicsFixture::body(post).setFreezeRotation(frozen);
        PhysicsFixture::body(post).setAngularVelocity({0, 0, 5});  // has no effect when frozen
        GameObject& ball = createPrimitive(p.scene(), PrimitiveType::Sphere);
        ball.transform().setPosition({-3, 1.8f, 0});
        auto& rb = ball.addComponent<RigidBody>();
        rb.setMass(3);
        rb.setUseGravity(false);
        rb.setVelocity({12, 0, 0});
        p.frames(100);
        const float tilt = angleBetween(post.transform().rotation(), Quat(1, 0, 0, 0));
        if (frozen) {
            EXPECT_LT(tilt, 0.01f);
            EXPECT_GT(post.transform().position().x, 0.5f);
        } else {
            EXPECT_GT(tilt, 45.0f);
        }
    }
}

TEST(RigidBody, TheBodyIsMadeOfTheCollidersOnItsObjectAndBelow) {
    PhysicsFixture p;
    p.ground();
    // An empty root with the body and two feet below it, 2 apart: it stands on them.
    GameObject& root = p.scene().createObject("Table");
    root.transform().setPosition({0, 2, 0});
    for (float x : {-1.0f, 1.0f}) {
        GameObject& leg = createPrimitive(p.scene(), PrimitiveType::Cube);
        leg.setParent(&root, false);
        leg.transform().setLocalPosition({x, -0.5f, 0});
        leg.transform().setLocalScale({0.2f, 1, 0.2f});
    }
    RigidBody& rb = root.addComponent<RigidBody>();
    p.frames(150);
    EXPECT_NEAR(root.transform().position().y, 1.0f, 0.03f);  // legs' feet on the ground
    EXPECT_EQ(root.child(0).getComponent<BoxCollider>()->attachedRigidBody(), &rb);
    // Taking the body away leaves the legs where they are, as static colliders.
    rb.setEnabled(false);
    EXPECT_EQ(root.child(0).getComponent<BoxCollider>()->attachedRigidBody(), nullptr);
    auto hit = Physics::raycast(p.scene(), Ray{{1, 10, 0}, {0, -1, 0}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->gameObject(), &root.child(1));
}

TEST(FixedStep, CountFollowsTheTimeScaleAndIsBoundedPerFrame) {
    struct Case {
        float timeScale;
        double frameSeconds;
        int frames;
        int expectedSteps;
    };
    const Case cases[] = {
        {1.0f, 1.0 / 60.0, 60, 50},   // one second: 50 steps of 0.02
        {0.0f, 1.0 / 60.0, 60, 0},    // frozen: none
        {2.0f, 1.0 / 60.0, 60, 100},  // twice as fast: twice as many, each as long
        {1.0f, 1.0, 2, 32},           // long frames are cut to a third of a second: 16 each
        {10.0f, 1.0 / 3.0, 3, 48},    // 166 steps due a frame, 16 run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeScale);
        PhysicsFixture p(c.frameSeconds);
        auto& counter = p.scene().createObject("Counter").addComponent<StepCounter>();
        p.frames(1);  // the counter starts
        const int before = counter.steps;
        p.engine().time().setTimeScale(c.timeScale);
        p.frames(c.frames);
        EXPECT_EQ(counter.steps - before, c.expectedSteps);
        if (c.expectedSteps > 0) {
            EXPECT_FLOAT_EQ(counter.lastDelta, Time::kFixedDeltaTime);
        }
        p.engine().time().setTimeScale(1);  // the scale is global: leave it as found
    }
}

TEST(FixedStep, NoStepNoMotion) {
    PhysicsFixture p(1.0 / 60.0);
    GameObject& b = p.box({0, 10, 0});
    p.engine().time().setTimeScale(0);
    p.frames(30);
    EXPECT_FLOAT_EQ(b.transform().position().y, 10.0f);
    p.engine().time().setTimeScale(1);
    p.frames(30);
    EXPECT_LT(b.transform().position().y, 10.0f);
}

TEST(Interpolation, ObjectsShowThePoseBetweenTheirLastTwoSteps) {
    PhysicsFixture p(1.0 / 60.0);
    GameObject& smooth = p.box({0, 0, 0}, "Smooth");
    GameObject& stepped = p.box({0, 0, 5}, "Stepped");
    PhysicsFixture::body(stepped).setInterpolation(Interpolation::None);
    for (GameObject* g : {&smooth, &stepped}) {
        PhysicsFixture::body(*g).setUseGravity(false);
        PhysicsFixture::body(*g).setVelocity({6, 0, 0});
    }
    for (int frame = 1; frame <= 30; ++frame) {
        p.frames(1);
        const double t = p.engine().time().time();
        if (t < 0.02) continue;  // before the first step both poses are the start
        const double lastStep = std::floor(t / 0.02 + 1e-6) * 0.02;
        // Interpolated: the motion one step late, so every frame moves it on.
        EXPECT_NEAR(smooth.transform().position().x, 6.0 * (t - 0.02), 1e-4) << frame;
        // Not interpolated: where the last step left it.
        EXPECT_NEAR(stepped.transform().position().x, 6.0 * lastStep, 1e-4) << frame;
        // Both bodies are where the last step left them.
        EXPECT_NEAR(PhysicsFixture::body(smooth).position().x, 6.0 * lastStep, 1e-4) << frame;
    }
}

// A pile of boxes run twice gives the same poses and the same contacts, to the bit.
TEST(RigidBody, TheSameSceneRunsTheSameEveryTime) {
    struct Run {
        std::vector<Vec3> positions;
        std::vector<Quat> rotations;
        int contacts = 0;
    };
    class Counter : public Component {
    public:
        explicit Counter(int* n) : n_(n) {}
        void onCollisionEnter(const Collision&) override { ++*n_; }

    private:
        int* n_;
    };
    auto run = [] {
        Run r;
        PhysicsFixture p(1.0 / 60.0);
        p.ground();
        std::vector<GameObject*> boxes;
        for (int i = 0; i < 60; ++i) {
            const float f = static_cast<float>(i);
            GameObject& b = p.box({0.3f * std::sin(f), 1.0f + 1.1f * f, 0.3f * std::cos(f)});
            b.transform().setEulerAngles({7 * f, 13 * f, 0});
            b.addComponent<Counter>(&r.contacts);
            boxes.push_back(&b);
        }
        p.frames(300);
        for (GameObject* b : boxes) {
            r.positions.push_back(b->transform().position());
            r.rotations.push_back(b->transform().rotation());
        }
        return r;
    };
    const Run a = run();
    const Run b = run();
    EXPECT_GT(a.contacts, 60);
    EXPECT_EQ(a.contacts, b.contacts);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.rotations, b.rotations);
}

}  // namespace
