// The per-frame walks visit only the components that have the hook, and handles and component
// searches tell classes apart by the kind and class an object records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

std::vector<std::string>* g_ticks = nullptr;

class Updates final : public Component {
public:
    void update() override {
        if (g_ticks) g_ticks->push_back(gameObject().name() + ".update");
    }
};

class Draws final : public Component {
public:
    void onGui(Gui&) override {
        if (g_ticks) g_ticks->push_back(gameObject().name() + ".onGui");
    }
};

class Steps final : public Component {
public:
    void fixedUpdate() override {
        if (g_ticks) g_ticks->push_back(gameObject().name() + ".fixedUpdate");
    }
};

class Base : public Component {};
class Derived final : public Base {};
class Other final : public Component {};

// A class with subclasses whose part lies away from the start of some of them (a second base
// before it), and many classes to search among, more than a search remembers.
struct Padding {
    virtual ~Padding() = default;
    double pad[3] = {1, 2, 3};
};
class Tool : public Component {};
class Hammer final : public Tool {};
class Saw : public Padding, public Tool {};
class FineSaw final : public Saw {};
template <int N>
class Many final : public Component {};

struct HookListsTest : ::testing::Test {
    EngineFixture fx;
    std::vector<std::string> ticks;
    void SetUp() override { g_ticks = &ticks; }
    void TearDown() override { g_ticks = nullptr; }
};

TEST_F(HookListsTest, AFrameLooksOnlyAtTheComponentsThatHaveEachHook) {
    constexpr size_t kUpdating = 300;
    fx.frameSeconds = 0.02;  // one fixed step a frame
    fx.screens.add("main", [](Scene& s) {
        for (size_t i = 0; i < kUpdating; ++i) s.createObject("u").addComponent<Updates>();
        s.createObject("d").addComponent<Draws>();
        s.createObject("f").addComponent<Steps>();
        for (size_t i = 0; i < kUpdating; ++i) s.createObject("q").addComponent<Other>();  // no hook
    });
    fx.start("main");
    fx.frames(2);
    Scene& s = fx.scene();
    const uint64_t before = s.workCounters().hookEntriesVisited;
    ticks.clear();
    fx.frames(1);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "u.update"), static_cast<long>(kUpdating));
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "d.onGui"), 1);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "f.fixedUpdate"), 1);
    // One visit per hook a component has: the updates, one onGui, one fixedUpdate (one step).
    EXPECT_EQ(s.workCounters().hookEntriesVisited - before, kUpdating + 2);

    // Destroyed ones leave the lists with the destroy pass.
    std::vector<GameObject*> updating;
    s.forEachObject([&](GameObject& g) {
        if (g.name() == "u") updating.push_back(&g);
    });
    for (size_t i = 0; i < kUpdating / 2; ++i) s.destroy(*updating[i]);
    fx.frames(1);
    const uint64_t afterDestroy = s.workCounters().hookEntriesVisited;
    fx.frames(1);
    EXPECT_EQ(s.workCounters().hookEntriesVisited - afterDestroy, kUpdating / 2 + 2);
}

TEST_F(HookListsTest, EachHookStillRunsInCreationOrderAndWhatAnUpdateAddsTicksFromTheNextFrame) {
    class Adder final : public Component {
    public:
        void update() override {
            if (g_ticks) g_ticks->push_back("adder.update");
            if (!added) gameObject().addComponent<Updates>();
            added = true;
        }
        bool added = false;
    };
    fx.screens.add("main", [](Scene& s) {
        s.createObject("a").addComponent<Updates>();
        s.createObject("adder").addComponent<Adder>();
        s.createObject("b").addComponent<Updates>();
    });
    fx.start("main");
    ticks.clear();
    fx.frames(2);  // the first frame starts them; the added one starts in the next
    fx.frames(1);
    const std::vector<std::string> lastFrame(ticks.end() - 4, ticks.end());
    EXPECT_EQ(lastFrame, (std::vector<std::string>{"a.update", "adder.update", "b.update", "adder.update"}));
}

TEST_F(HookListsTest, HandlesAndSearchesFindTheirClassWithoutMistakingAnother) {
    fx.screens.add("main", [](Scene& s) {
        auto& g = s.createObject("g");
        g.addComponent<Derived>();
        g.addComponent<Other>();
    });
    fx.start("main");
    GameObject& g = *fx.scene().find("g");
    Derived* derived = g.getComponent<Derived>();
    Other* other = g.getComponent<Other>();
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(g.getComponent<Base>(), derived);
    EXPECT_EQ(g.getComponents<Component>().size(), 2u);

    EXPECT_EQ(Handle<Derived>(derived).get(), derived);
    EXPECT_EQ(Handle<Base>(derived).get(), derived);
    EXPECT_EQ(Handle<Component>(other).get(), other);
    EXPECT_EQ(Handle<GameObject>(&g).get(), &g);
    EXPECT_EQ(Handle<Object>(&g).get(), &g);

    // An object with only one of two final classes, searched for the other, has none.
    GameObject& lone = fx.scene().createObject("lone");
    lone.addComponent<Derived>();
    EXPECT_EQ(lone.getComponent<Other>(), nullptr);
    EXPECT_NE(lone.getComponent<Base>(), nullptr);
    EXPECT_EQ(lone.getComponentInParent<Other>(), nullptr);

    // A copy made by instantiate is of its source's class.
    GameObject& copy = fx.scene().instantiate(g);
    Derived* copied = copy.getComponent<Derived>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, derived);
    EXPECT_EQ(Handle<Derived>(copied).get(), copied);
    EXPECT_EQ(copy.getComponent<Other>(), Handle<Other>(copy.getComponent<Other>()).get());
    EXPECT_EQ(copy.getComponents<Other>().size(), 1u);
}

}  // namespace

TEST(ObjectCast, ABaseWithSubclassesIsFoundAtItsPartEveryTimeAcrossMoreClassesThanAreRemembered) {
    EngineFixture fx;
    fx.screens.add("main", [](Scene& s) {
        auto& g = s.createObject("g");
        g.addComponent<Many<0>>();
        g.addComponent<Many<1>>();
        g.addComponent<FineSaw>();
        auto& h = s.createObject("h");
        h.addComponent<Hammer>();
        auto& many = s.createObject("many");
        many.addComponent<Many<2>>();
        many.addComponent<Many<3>>();
        many.addComponent<Many<4>>();
        many.addComponent<Many<5>>();
        many.addComponent<Many<6>>();
        many.addComponent<Many<7>>();
        many.addComponent<Many<8>>();
        many.addComponent<Many<9>>();
        many.addComponent<Many<10>>();
        many.addComponent<Many<11>>();
        many.addComponent<Many<12>>();
        many.addComponent<Many<13>>();
        many.addComponent<Many<14>>();
        many.addComponent<Many<15>>();
        many.addComponent<Many<16>>();
        many.addComponent<Many<17>>();
        many.addComponent<Many<18>>();
        many.addComponent<Many<19>>();
    });
    fx.start("main");
    GameObject& g = *fx.scene().find("g");
    GameObject& h = *fx.scene().find("h");
    GameObject& many = *fx.scene().find("many");
    FineSaw* saw = g.getComponent<FineSaw>();
    Hammer* hammer = h.getComponent<Hammer>();
    ASSERT_NE(saw, nullptr);
    ASSERT_NE(hammer, nullptr);
    Tool* sawTool = static_cast<Tool*>(saw);
    Saw* sawPart = static_cast<Saw*>(saw);
    // A Saw's part starts before its Object part (its first base comes first).
    ASSERT_NE(static_cast<void*>(sawPart), static_cast<void*>(static_cast<Object*>(saw)));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(g.getComponent<Tool>(), sawTool);
        EXPECT_EQ(g.getComponent<Saw>(), sawPart);
        EXPECT_EQ(h.getComponent<Tool>(), static_cast<Tool*>(hammer));
        EXPECT_EQ(h.getComponent<Saw>(), nullptr);
        EXPECT_EQ(Handle<Tool>(sawTool).get(), sawTool);
        EXPECT_EQ(Handle<Saw>(sawPart).get(), sawPart);
        EXPECT_EQ(Handle<Tool>(hammer).get(), static_cast<Tool*>(hammer));
        // Twenty classes that are no tool push the remembered ones out; asking again still answers.
        EXPECT_EQ(many.getComponent<Tool>(), nullptr);
        EXPECT_EQ(many.getComponents<Tool>().size(), 0u);
        EXPECT_EQ(many.getComponents<Component>().size(), 18u);
        EXPECT_EQ(g.getComponents<Tool>(), std::vector<Tool*>{sawTool});
    }
}
