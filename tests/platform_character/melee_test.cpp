// The melee framework: who an attack reaches, staggers and knock-outs, the attack key and button,
// and a short fight between the two fighter templates that ends with one of them knocked out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/templates/asset_templates.h"
#include "platform/asset_catalogue.h"
#include "platform/character.h"
#include "platform/engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/template_instance.h"

using namespace engine;
namespace ch = platform::character;

namespace {

class MeleeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene&) {});
        fx.start("s");
    }
    // A character without a body at p, facing +z.
    ch::Character& character(const std::string& name, const Vec3& p) {
        GameObject& g = fx.scene().createObject(name);
        g.transform().setPosition(p);
        return g.addComponent<ch::Character>();
    }
    testsupport::EngineFixture fx;
};

TEST_F(MeleeTest, AnAttackHitsWhatStandsWithinReachInFront) {
    struct Case {
        Vec3 at;
        bool hit;
    };
    const Case cases[] = {
        {{0, 0, 1}, true},      // straight ahead
        {{0.5f, 0, 1}, true},   // 27 degrees off
        {{0, 1, 1}, true},      // height does not count
        {{0, 0, 1.5f}, false},  // beyond the reach of 1.4
        {{1, 0, 0.3f}, false},  // 73 degrees off: beside it
        {{0, 0, -1}, false},    // behind
    };
    ch::Character& attacker = character("Attacker", {0, 0, 0});
    std::vector<ch::Character*> targets;
    for (size_t i = 0; i < std::size(cases); ++i) targets.push_back(&character("T" + std::to_string(i), cases[i].at));
    fx.frames(1);
    ASSERT_TRUE(attacker.attack());
    EXPECT_FALSE(attacker.attack());  // one at a time
    fx.frames(12);                    // 0.2 s: still winding up
    for (auto* t : targets) EXPECT_FLOAT_EQ(t->health, 100.0f);
    fx.frames(6);  // the blow lands at 0.25 s
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(targets[i]->health, cases[i].hit ? 75.0f : 100.0f);
        EXPECT_EQ(targets[i]->state(), cases[i].hit ? ch::FighterState::HitReaction : ch::FighterState::Idle);
    }
    EXPECT_EQ(attacker.state(), ch::FighterState::Attacking);  // recovering
    fx.frames(24);  // 0.4 s later: recovered, and the struck ones too
    EXPECT_EQ(attacker.state(), ch::FighterState::Idle);
    EXPECT_EQ(targets[0]->state(), ch::FighterState::Idle);
}

TEST_F(MeleeTest, AHitStopsTheAttackItInterruptsAndTheLastHitKnocksOut) {
    ch::Character& a = character("A", {0, 0, 0});
    ch::Character& b = character("B", {0, 0, 1});
    b.face({0, 0, 0});
    b.health = 30;
    int knockedOut = 0;
    b.onKnockedOut.addListener([&] { ++knockedOut; });
    fx.frames(1);
    a.attack();
    fx.frames(3);
    b.attack();  // a's lands first: b, winding up, is staggered and its blow never comes
    fx.frames(60);
    EXPECT_FLOAT_EQ(a.health, 100.0f);
    EXPECT_FLOAT_EQ(b.health, 5.0f);
    a.attack();
    fx.frames(30);
    EXPECT_TRUE(b.isKnockedOut());
    EXPECT_FLOAT_EQ(b.health, 0.0f);
    EXPECT_EQ(knockedOut, 1);
    EXPECT_TRUE(fx.capture.contains("B is knocked out"));
    // Out: it cannot act, is not hit again, and has fallen over.
    EXPECT_FALSE(b.attack());
    a.attack();
    fx.frames(30);
    EXPECT_EQ(knockedOut, 1);
    EXPECT_NEAR(glm::dot(b.transform().up(), kUp), 0.0f, 1e-3);
}

TEST_F(MeleeTest, ThePlayerAttacksWithItsKeyAndWithTheButtonOnceItIsSwitchedOn) {
    GameObject& canvas = fx.scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    GameObject& btn = fx.scene().createObject("btnAttack", &canvas);
    auto& button = btn.addComponent<Button>();
    btn.setActive(false);  // as authored: the screen switches it on
    ch::Character& me = character("Me", {0, 0, 0});
    me.gameObject().addComponent<ch::PlayerFighter>();
    ch::Character& dummy = character("Dummy", {0, 0, 1});
    fx.frames(2);

    fx.engine->input().setKey(Key::J, true);
    fx.frames(1);
    fx.engine->input().setKey(Key::J, false);
    fx.frames(40);
    EXPECT_FLOAT_EQ(dummy.health, 75.0f);

    btn.setActive(true);
    fx.frames(1);  // found by name now
    button.press();
    fx.frames(40);
    EXPECT_FLOAT_EQ(dummy.health, 50.0f);
}

// The player's blow turns it to the nearest fighter within reach first, wherever it faced; what
// stands beyond reach is not turned to, and a knocked-out fighter is passed over.
TEST_F(MeleeTest, ThePlayersBlowTurnsItToTheNearestFighterInReach) {
    ch::Character& me = character("Me", {0, 0, 0});
    me.gameObject().addComponent<ch::PlayerFighter>();
    me.face({0, 0, -1});                                    // looking away from everyone
    ch::Character& beside = character("Beside", {1.2f, 0, 0.2f});
    ch::Character& nearer = character("Nearer", {-0.9f, 0, 0});
    nearer.health = 0.1f;
    ch::Character& far = character("Far", {0, 0, 3});
    fx.frames(2);
    const auto strike = [&] {
        fx.engine->input().setKey(Key::J, true);
        fx.frames(1);
        fx.engine->input().setKey(Key::J, false);
        fx.frames(50);
    };
    strike();
    EXPECT_TRUE(nearer.isKnockedOut()) << "the nearest in reach is struck, behind it or not";
    EXPECT_FLOAT_EQ(beside.health, 100.0f);
    strike();
    EXPECT_FLOAT_EQ(beside.health, 75.0f) << "then the next one; the fallen one is passed over";
    EXPECT_FLOAT_EQ(far.health, 100.0f);
    EXPECT_GT(glm::dot(me.transform().forward(), glm::normalize(Vec3(1.2f, 0, 0.2f))), 0.99f);
}

TEST_F(MeleeTest, WalkingMovesAndTurnsItOnlyWhileItIsFree) {
    ch::Character& c = character("Walker", {0, 0, 0});
    fx.frames(1);
    c.move({1, 0, 0});
    fx.frames(30);  // half a second at 3 m/s
    EXPECT_NEAR(c.transform().position().x, 1.5f, 0.06f);
    EXPECT_NEAR(c.transform().forward().x, 1.0f, 1e-4);
    c.attack();  // stops it
    fx.frames(30);
    EXPECT_NEAR(c.transform().position().x, 1.5f, 0.06f);
}

// Two fighter templates on a ground, as the "fighter" level puts them.
class FightTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("fight", [](Scene& s) {
            GameObject& ground = createPrimitive(s, PrimitiveType::Cube);
            ground.setName("Ground");
            ground.transform().setPosition({0, -0.5f, 0});
            ground.transform().setLocalScale({30, 1, 30});
        });
        fx.create();
        catalogue = std::make_unique<platform::assets::TemplateCatalogue>(*fx.engine);
        content::registerAssetTemplates(*catalogue);
        fx.engine->loadScreenNow("fight");
    }
    void TearDown() override { catalogue.reset(); }
    GameObject& place(const std::string& key, const Vec3& at, float yaw) {
        GameObject& g = testsupport::instantiateTemplate(fx, *catalogue, key);
        g.transform().setPosition(at);
        g.transform().setEulerAngles({0, yaw, 0});
        return g;
    }
    testsupport::EngineFixture fx;
    std::unique_ptr<platform::assets::TemplateCatalogue> catalogue;
};

TEST_F(FightTest, TheOpponentWalksUpAndAScriptedPlayerKnocksItOut) {
    GameObject& player = place("FighterPlayer", {0, 0, 0}, 0);
    GameObject& opponent = place("FighterOpponent", {0, 0, 8}, 180);
    auto* me = player.getComponent<ch::Character>();
    auto* them = opponent.getComponent<ch::Character>();
    // The opponent comes to the player; the player waits.
    auto gap = [&] { return glm::length(opponent.transform().position() - player.transform().position()); };
    ASSERT_TRUE(fx.runUntil([&] { return gap() < them->attackReach && them->state() == ch::FighterState::Attacking; },
                            600));
    EXPECT_GT(fx.engine->time().time(), 2.0);  // 7 m at 2 m/s, less the reach
    EXPECT_NEAR(opponent.transform().position().y, 0.0f, 0.05f);  // standing on the ground
    // The player strikes back twice a second until one of them is down.
    int frames = 0;
    while (!me->isKnockedOut() && !them->isKnockedOut() && frames < 1200) {
        if (frames % 30 == 0) fx.engine->input().setKey(Key::J, true);
        if (frames % 30 == 1) fx.engine->input().setKey(Key::J, false);
        fx.frames(1);
        ++frames;
    }
    EXPECT_TRUE(them->isKnockedOut());  // the player strikes more often
    EXPECT_FALSE(me->isKnockedOut());
    EXPECT_LT(me->health, 100.0f);  // but was struck on the way
    EXPECT_TRUE(fx.capture.contains("FighterOpponent is knocked out"));
    // The fight is over: the opponent falls, then lies still; the player stands.
    fx.frames(40);
    EXPECT_NEAR(glm::dot(opponent.transform().up(), kUp), 0.0f, 1e-3);
    const Vec3 where = opponent.transform().position();
    fx.frames(60);
    EXPECT_NEAR(glm::length(opponent.transform().position() - where), 0.0f, 1e-3);
    EXPECT_NEAR(glm::dot(player.transform().up(), kUp), 1.0f, 1e-3);
}

}  // namespace
