#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

std::vector<std::string>* g_journal = nullptr;

// Records every hook it gets, tagged with its object's name.
class Recorder : public Component {
public:
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override {
        if (recordUpdates) note("update");
    }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    bool recordUpdates = true;

private:
    void note(const char* hook) {
        if (g_journal) g_journal->push_back(gameObject().name() + "." + hook);
    }
};

// Overrides nothing that ticks.
class Quiet : public Component {};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_journal = &journal; }
    void TearDown() override { g_journal = nullptr; }
    std::vector<std::string> journal;
    EngineFixture fx;
};

}  // namespace

TEST_F(LifecycleTest, AllAwakeInHierarchyOrderBeforeAnyStartThenStartBeforeFirstUpdate) {
    fx.screens.add("main", [](Scene& s) {
        auto& a = s.createObject("A");
        a.addComponent<Recorder>();
        auto& child = s.createObject("A1", &a);
        child.addComponent<Recorder>();
        s.createObject("B").addComponent<Recorder>();
    });
    fx.start("main");
    EXPECT_EQ(journal, (std::vector<std::string>{"A.awake", "A.onEnable", "A1.awake", "A1.onEnable", "B.awake",
                                                  "B.onEnable"}));
    journal.clear();
    fx.frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.start", "A1.start", "B.start", "A.update", "A1.update",
                                                  "B.update"}));
}

TEST_F(LifecycleTest, HooksNotOverriddenAreNotTicked) {
    fx.screens.add("main", [](Scene& s) {
        s.createObject("Q").addComponent<Quiet>();
        s.createObject("R").addComponent<Recorder>();
    });
    fx.start("main");
    auto* q = fx.scene().find("Q")->getComponent<Quiet>();
    auto* r = fx.scene().find("R")->getComponent<Recorder>();
    EXPECT_EQ(q->hookMask(), 0u);
    EXPECT_EQ(r->hookMask(), static_cast<uint32_t>(kHookUpdate));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    fx.screens.add("main", [](Scene& s) { s.createObject("A").addComponent<Recorder>().recordUpdates = false; });
    fx.start("main");
    fx.frames(1);
    GameObject* a = fx.scene().find("A");
    Handle<GameObject> handle(a);
    Handle<Recorder> comp(a->getComponent<Recorder>());
    journal.clear();
    fx.scene().destroy(*a);
    fx.scene().destroy(*a);  // twice is harmless
    EXPECT_TRUE(handle.alive()) << "still there until the frame ends";
    EXPECT_EQ(fx.scene().find("A"), a);
    fx.frames(1);
    EXPECT_FALSE(handle.alive());
    EXPECT_FALSE(comp.alive());
    EXPECT_EQ(fx.scene().find("A"), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.onDisable", "A.onDestroy"}));
}

TEST_F(LifecycleTest, ComponentAddedToRunningScreenWakesAtOnceAndStartsNextFrame) {
    fx.screens.add("main", [](Scene& s) { s.createObject("A"); });
    fx.start("main");
    fx.frames(1);
    fx.scene().find("A")->addComponent<Recorder>();
    EXPECT_EQ(journal, (std::vector<std::string>{"A.awake", "A.onEnable"}));
    fx.frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.awake", "A.onEnable", "A.start", "A.update"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnlyWhenSwitchedOnAndFindSeesActiveOnly) {
    fx.screens.add("main", [](Scene& s) {
        auto& a = s.createObject("A");
        a.addComponent<Recorder>().recordUpdates = false;
        a.setActive(false);
    });
    fx.start("main");
    fx.frames(2);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(fx.scene().find("A"), nullptr);
    GameObject* a = fx.scene().rootObjects().at(0);
    a->setActive(true);
    EXPECT_EQ(fx.scene().find("A"), a);
    fx.frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.awake", "A.onEnable", "A.start"}));
    a->setActive(false);
    EXPECT_EQ(journal.back(), "A.onDisable");
}

TEST_F(LifecycleTest, GetComponentInChildrenChecksSelfFirstThenDepthFirstInChildOrder) {
    fx.screens.add("main", [](Scene& s) {
        auto& root = s.createObject("root");
        auto& c1 = s.createObject("c1", &root);
        s.createObject("c1a", &c1).addComponent<Text>().text = "deep-first";
        s.createObject("c2", &root).addComponent<Text>().text = "second child";
        auto& hidden = s.createObject("c0", &root);
        hidden.addComponent<Text>().text = "inactive";
        hidden.setActive(false);
        hidden.setParent(&root);  // already its parent: no change
    });
    fx.start("main");
    GameObject* root = fx.scene().find("root");
    EXPECT_EQ(root->getComponentInChildren<Text>()->text, "deep-first");
    root->addComponent<Text>().text = "self";
    EXPECT_EQ(root->getComponentInChildren<Text>()->text, "self");
    auto all = root->getComponentsInChildren<Text>();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(root->getComponentsInChildren<Text>(true).size(), 4u);
}

TEST_F(LifecycleTest, TransformsComposeThroughParents) {
    fx.screens.add("main", [](Scene& s) {
        auto& p = s.createObject("p");
        p.transform().setPosition({10, 0, 0});
        p.transform().setEulerAngles({0, 90, 0});
        p.transform().setLocalScale({2, 2, 2});
        auto& c = s.createObject("c", &p);
        c.transform().setLocalPosition({0, 0, 1});
    });
    fx.start("main");
    GameObject* c = fx.scene().find("c");
    // Turned 90° about y, forward (z) points to +x in this left-handed frame; scaled by 2.
    const Vec3 w = c->transform().position();
    EXPECT_NEAR(w.x, 12, 1e-4);
    EXPECT_NEAR(w.z, 0, 1e-4);
    c->setParent(nullptr);
    EXPECT_NEAR(c->transform().position().x, 12, 1e-4);
    EXPECT_NEAR(c->transform().lossyScale().x, 2, 1e-4);
    EXPECT_EQ(fx.scene().rootObjects().back(), c);
}
