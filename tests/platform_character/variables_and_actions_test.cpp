// Global variables (text and whole numbers by name), action lists, triggers, and the "Coin" and
// "Obstacle" templates that count coins and report a hit through them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/templates/asset_templates.h"
#include "platform/asset_catalogue.h"
#include "platform/character.h"
#include "platform/engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/template_instance.h"

using namespace engine;
namespace ch = platform::character;

namespace {

// Puts the store into screen "s" and looks it up through the scene, the same way as code in a game
// screen would reach it. vars points into that screen and is of use while the screen is active.
class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene& s) { s.createObject("Global Variables").addComponent<ch::GlobalVariables>(); });
        fx.start("s");
        vars = ch::GlobalVariables::of(fx.scene());
        ASSERT_NE(vars, nullptr);
    }
    testsupport::EngineFixture fx;
    ch::GlobalVariables* vars = nullptr;
};

TEST_F(VariablesTest, ReadAsTextAndAsWholeNumbers) {
    // number is compared just where whole is true; in the other rows its 0 is a filler.
    struct Case {
        ch::VariableValue value;
        const char* text;
        bool whole;
        int64_t number;
    };
    // Text counts as a whole number when it is digits with an optional leading minus. A plus sign,
    // a space on either side, a decimal point and empty text are refused, and so are the twenty
    // nines, which exceed the largest int64_t, 9223372036854775807.
    const Case cases[] = {
        {int64_t{5}, "5", true, 5},
        {int64_t{-12}, "-12", true, -12},
        {std::string("12"), "12", true, 12},
        {std::string("-3"), "-3", true, -3},
        {std::string("0"), "0", true, 0},
        {std::string(""), "", false, 0},
        {std::string("1.5"), "1.5", false, 0},
        {std::string("abc"), "abc", false, 0},
        {std::string(" 2"), " 2", false, 0},
        {std::string("2 "), "2 ", false, 0},
        {std::string("+2"), "+2", false, 0},
        {std::string("99999999999999999999"), "99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same name is used for each row, so set() also has to replace a number by text.
        vars->set("V", c.value);
        auto text = vars->text("V");
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.text);
        auto n = vars->wholeNumber("V");
        EXPECT_EQ(n.ok(), c.whole);
        // The check of n keeps a failed conversion, already reported above, from being
        // dereferenced.
        if (c.whole && n) {
            EXPECT_EQ(*n, c.number);
        }
    }
    EXPECT_FALSE(vars->text("Missing"));
    EXPECT_FALSE(vars->wholeNumber("Missing"));
    EXPECT_FALSE(vars->has("v"));  // names are exact
}

TEST_F(VariablesTest, AddCountsOnFromTextOrNothingAndRefusesOtherText) {
    // Stored as text on purpose: add() reads "4" as a number, returns 5, and the variable then
    // reads "5".
    vars->define("CoinCount", std::string("4"));
    EXPECT_EQ(*vars->add("CoinCount", 1), 5);
    EXPECT_EQ(*vars->text("CoinCount"), "5");
    EXPECT_EQ(*vars->add("New", 3), 3);  // counts from 0
    vars->set("Word", std::string("abc"));
    // Text that is no whole number makes add() fail rather than count from 0, which is kept for
    // names that do not exist yet.
    EXPECT_FALSE(vars->add("Word", 1));
    EXPECT_EQ(*vars->text("Word"), "abc");  // unchanged
}

TEST_F(VariablesTest, EachScreenHasItsOwnStore) {
    fx.screens.add("other", [](Scene& s) {
        s.createObject("Global Variables").addComponent<ch::GlobalVariables>().define("HitObstacl", int64_t{0});
    });
    fx.screens.add("bare", [](Scene&) {});
    // Gives the old screen's variable a value other than 0, so that a store shared between screens
    // would show 7 below. vars belongs to the old screen and is left alone after the switch.
    vars->set("HitObstacl", int64_t{7});
    fx.engine->loadScreenNow("other");
    ch::GlobalVariables* other = ch::GlobalVariables::of(fx.scene());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(*other->wholeNumber("HitObstacl"), 0);
    fx.engine->loadScreenNow("bare");
    EXPECT_EQ(ch::GlobalVariables::of(fx.scene()), nullptr);
}

// Records its index and the target; says it is done unless told otherwise.
class Step final : public ch::Action {
public:
    // out is borrowed: the test's vector has to outlive the action and its copies.
    Step(std::vector<std::string>* out, bool done) : out_(out), done_(done) {}
    // Copies the pointer, not the vector, so a cloned step writes into the same record as its
    // original.
    std::unique_ptr<ch::Action> clone() const override { return std::make_unique<Step>(*this); }
    bool instantExecute(GameObject* target, ch::Actions&, int index) override {
        // Writes "0Who" for index 0 with target Who, and "0-" when there is no target.
        out_->push_back(std::to_string(index) + (target ? target->name() : "-"));
        // False ends the run of the list at this step.
        return done_;
    }

private:
    std::vector<std::string>* out_;
    bool done_;
};

TEST_F(VariablesTest, ActionsRunInOrderUntilOneIsNotDoneAndCopiesAreTheirOwn) {
    std::vector<std::string> ran;
    GameObject& g = fx.scene().createObject("Lever");
    auto& list = g.addComponent<ch::Actions>();
    list.add<Step>(&ran, true);
    list.add<ch::ActionVariableAdd>("Pulls", 2);
    // This step records itself and then stops the list, so the one added after it must leave no
    // trace.
    list.add<Step>(&ran, false);
    list.add<Step>(&ran, true);
    GameObject& who = fx.scene().createObject("Who");
    list.execute(&who);
    // Index 1 is missing because the variable action stands there and does not write to ran; its
    // effect is the 2 in Pulls.
    EXPECT_EQ(ran, (std::vector<std::string>{"0Who", "2Who"}));
    EXPECT_EQ(*vars->wholeNumber("Pulls"), 2);

    GameObject& copy = fx.scene().instantiate(g);
    auto* copied = copy.getComponent<ch::Actions>();
    ASSERT_EQ(copied->actions.size(), 4u);
    EXPECT_NE(copied->actions[1].get(), list.actions[1].get());
    // Changes the copy's action alone. Running the copy then adds 10 to the 2 already there and
    // gives 12; a copy that still had the original amount would give 4.
    static_cast<ch::ActionVariableAdd&>(*copied->actions[1]).amount = 10;
    copied->execute(nullptr);
    EXPECT_EQ(*vars->wholeNumber("Pulls"), 12);
    list.setEnabled(false);
    list.execute(&who);  // switched off: nothing
    EXPECT_EQ(*vars->wholeNumber("Pulls"), 12);
}

TEST_F(VariablesTest, AVariableActionInAScreenWithoutStoreWarns) {
    fx.screens.add("bare", [](Scene&) {});
    fx.engine->loadScreenNow("bare");
    auto& list = fx.scene().createObject("Lever").addComponent<ch::Actions>();
    list.add<ch::ActionVariableSet>("HitObstacl", int64_t{1});
    // Without a store the action leaves a warning naming the variable and the screen, and the call
    // returns normally.
    list.execute(nullptr);
    EXPECT_TRUE(fx.capture.contains(
        "Global variable 'HitObstacl' couldn't be changed because the screen 'bare' has no global variables"));
}

// The runner's level objects: a player ball runs along z through coins into an obstacle.
class RunnerObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes each frame as long as one fixed physics step, 0.02 s, so 60 frames are exactly 1.2
        // s of movement.
        fx.frameSeconds = Time::kFixedDeltaTime;
        fx.screens.add("run", [](Scene& s) {
            auto& store = s.createObject("Global Variables").addComponent<ch::GlobalVariables>();
            // The coin count starts as text and the hit flag as a number, so the coin's action has
            // to count on from "0".
            store.define("CoinCount", std::string("0"));
            store.define("HitObstacl", int64_t{0});
        });
        fx.create();
        catalogue = std::make_unique<platform::assets::TemplateCatalogue>(*fx.engine);
        content::registerAssetTemplates(*catalogue);
        fx.engine->loadScreenNow("run");
        // The store is created by the screen's builder, so it can be looked up only after the
        // screen has been loaded.
        vars = ch::GlobalVariables::of(fx.scene());
    }
    void TearDown() override { catalogue.reset(); }

    // A template instance through the catalogue, as a level rebuild makes it.
    GameObject& place(const std::string& key, const Vec3& at) {
        GameObject& g = testsupport::instantiateTemplate(fx, *catalogue, key);
        g.transform().setPosition(at);
        return g;
    }
    // A ball with a body that runs along z at 5 m/s at coin height.
    GameObject& runner(const std::string& tag, float x) {
        GameObject& g = createPrimitive(fx.scene(), PrimitiveType::Sphere);
        g.setName("Runner");
        // The tag is what tells the two balls apart: the coins react to "Player" and ignore the
        // other one.
        g.setTag(tag);
        g.transform().setPosition({x, 1, 0});
        auto& rb = g.addComponent<RigidBody>();
        // Without gravity, and with rotation frozen, the ball keeps its height of 1 and a steady
        // speed, so its place follows from the time: 5 m/s for 1.2 s is z = 6.
        rb.setUseGravity(false);
        rb.setFreezeRotation(true);
        rb.setVelocity({0, 0, 5});
        return g;
    }

    testsupport::EngineFixture fx;
    std::unique_ptr<platform::assets::TemplateCatalogue> catalogue;
    ch::GlobalVariables* vars = nullptr;
};

TEST_F(RunnerObjectsTest, ThePlayerCollectsCoinsIntoCoinCountAndAHitSetsHitObstacl) {
    GameObject& c1 = place("Coin", {0, 0, 3});
    GameObject& c2 = place("Coin", {0, 0, 6});
    GameObject& other = place("Coin", {4, 0, 3});  // in the other ball's way
    place("Obstacle", {0, 0, 10});
    // Handles are used because collected coins are destroyed: alive() can still be asked then,
    // while the references would dangle.
    Handle<GameObject> h1(c1), h2(c2), h3(other);
    runner("Player", 0);
    runner("Untagged", 4);
    fx.frames(60);  // 1.2 s: both coins passed (z = 6 at 1.2 s), not yet at the obstacle
    EXPECT_EQ(*vars->text("CoinCount"), "2");
    EXPECT_FALSE(h1.alive());
    EXPECT_FALSE(h2.alive());
    EXPECT_TRUE(h3.alive());  // an untagged ball collects nothing
    EXPECT_EQ(*vars->wholeNumber("HitObstacl"), 0);
    // Unhindered, the ball would be at z = 12 after these 2.4 s in all, so it has certainly met
    // the obstacle by now.
    fx.frames(60);  // into the obstacle's face at z = 9.75
    EXPECT_EQ(*vars->wholeNumber("HitObstacl"), 1);
    // Hitting the obstacle must not count as a coin, and the coins already collected must not
    // count twice.
    EXPECT_EQ(*vars->text("CoinCount"), "2");
}

}  // namespace
