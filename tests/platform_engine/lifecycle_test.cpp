/*
 * Pins down when component hooks run, when destroyed objects vanish, and how searches, transforms
 * and frame tasks behave around that. Helper components write each hook as a line to a journal
 * that the fixture owns and g_journal points to; the tests run frames and compare the journal with
 * the exact order expected. Later tests have hooks destroy further objects and have running tasks
 * end along with their owners. The last two read the scene's work counters instead, so that a
 * destroy pass can't become slower than linear unnoticed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

// Points at the running test's journal, so that hooks and the guards of task frames can reach it.
// While it is null, lines are dropped.
std::vector<std::string>* g_journal = nullptr;

void note(const std::string& line) {
    if (g_journal) g_journal->push_back(line);
}

// Records every hook it gets, tagged with its object's name.
class Recorder : public Component {
public:
    // In this class note means the private member below, which hides the free function and puts
    // the object's name in front: on object A this writes "A.awake".
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override {
        if (recordUpdates) note("update");
    }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    // Silences the journal only: update is still overridden and still ticks.
    bool recordUpdates = true;

private:
    void note(const char* hook) {
        if (g_journal) g_journal->push_back(gameObject().name() + "." + hook);
    }
};

// Overrides nothing that ticks.
class Quiet : public Component {};

// Journals its destroy hooks and runs a frame task until it is stopped.
class Piece : public Component {
public:
    void onDisable() override { note(gameObject().name() + ".onDisable"); }
    void onDestroy() override { note(gameObject().name() + ".onDestroy"); }
    void update() override {}
    // Never returns by itself, so its frame is destroyed only when the task is stopped. The
    // guard's destructor then writes one line, which shows when that happened and whether the
    // owner still existed.
    Task idle() {
        // Its frame ends when the task is stopped; the owner must still be there then.
        struct Guard {
            // A handle can still be asked about its target after the target is gone, which a plain
            // pointer couldn't. The name is copied for the same reason.
            Handle<Piece> owner;
            std::string name;
            ~Guard() { note(name + (owner ? ".task ended, owner alive" : ".task ended, owner gone")); }
        } guard{Handle<Piece>(this), gameObject().name()};
        for (;;) co_await NextFrame{};
    }
};

// Starts tasks that wait for a promise nobody keeps, as placing tasks wait for the catalogue.
class Loader : public Component {
public:
    AsyncPromise<int> never;
    // The promise is never completed, so the task stays in the scene's list until it is stopped.
    Task waitForever() { (void)co_await never.operation(); }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_journal = &journal; }
    // Runs before the members are destroyed, so hooks set off by the engine's own teardown are not
    // recorded.
    void TearDown() override { g_journal = nullptr; }
    // Declared before fx and therefore destroyed after it.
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
    // No frame has run yet: starting the screen wakes its components but calls no start. awake and
    // onEnable come as a pair for one component before the next one wakes, parent before child.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.awake", "A.onEnable", "A1.awake", "A1.onEnable", "B.awake",
                                                  "B.onEnable"}));
    journal.clear();
    fx.frames(1);
    // All starts come before the first update, so an update can rely on every component of the
    // screen having started.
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
    // Recorder also overrides awake, start and the disable and destroy hooks, yet only the update
    // bit is set: the mask covers the hooks that tick.
    EXPECT_EQ(r->hookMask(), static_cast<uint32_t>(kHookUpdate));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    fx.screens.add("main", [](Scene& s) { s.createObject("A").addComponent<Recorder>().recordUpdates = false; });
    fx.start("main");
    fx.frames(1);
    GameObject* a = fx.scene().find("A");
    Handle<GameObject> handle(a);
    // The component gets its own handle, to show that it dies along with its object.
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
    // Each hook appears once although destroy was called twice.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.onDisable", "A.onDestroy"}));
}

TEST_F(LifecycleTest, ComponentAddedToRunningScreenWakesAtOnceAndStartsNextFrame) {
    fx.screens.add("main", [](Scene& s) { s.createObject("A"); });
    fx.start("main");
    fx.frames(1);
    fx.scene().find("A")->addComponent<Recorder>();
    // Both lines are there before another frame runs, so addComponent itself wakes the component.
    // start waits for the next frame and comes before update.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.awake", "A.onEnable"}));
    fx.frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.awake", "A.onEnable", "A.start", "A.update"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnlyWhenSwitchedOnAndFindSeesActiveOnly) {
    fx.screens.add("main", [](Scene& s) {
        auto& a = s.createObject("A");
        a.addComponent<Recorder>().recordUpdates = false;
        // Switched off after the component was added, still inside the builder. The component
        // doesn't wake, because waking waits until the builder has returned.
        a.setActive(false);
    });
    fx.start("main");
    fx.frames(2);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(fx.scene().find("A"), nullptr);
    // find skips inactive objects, so the object has to be taken from the root list.
    GameObject* a = fx.scene().rootObjects().at(0);
    a->setActive(true);
    EXPECT_EQ(fx.scene().find("A"), a);
    fx.frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"A.awake", "A.onEnable", "A.start"}));
    a->setActive(false);
    // onDisable runs inside setActive, without waiting for a frame.
    EXPECT_EQ(journal.back(), "A.onDisable");
}

TEST_F(LifecycleTest, GetComponentInChildrenChecksSelfFirstThenDepthFirstInChildOrder) {
    fx.screens.add("main", [](Scene& s) {
        auto& root = s.createObject("root");
        auto& c1 = s.createObject("c1", &root);
        s.createObject("c1a", &c1).addComponent<Text>().text = "deep-first";
        s.createObject("c2", &root).addComponent<Text>().text = "second child";
        // Despite its name this is the last child, since children keep the order in which they
        // were added.
        auto& hidden = s.createObject("c0", &root);
        hidden.addComponent<Text>().text = "inactive";
        hidden.setActive(false);
        hidden.setParent(&root);  // already its parent: no change
    });
    fx.start("main");
    GameObject* root = fx.scene().find("root");
    // c1 has no Text itself, but its child c1a is reached before c2, because the search goes down
    // a branch before it moves to the next sibling.
    EXPECT_EQ(root->getComponentInChildren<Text>()->text, "deep-first");
    root->addComponent<Text>().text = "self";
    EXPECT_EQ(root->getComponentInChildren<Text>()->text, "self");
    auto all = root->getComponentsInChildren<Text>();
    // The active ones are on root, c1a and c2. Including inactive objects adds c0 and makes 4.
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
    // The local (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by the parent's
    // (10, 0, 0), which gives x = 12.
    EXPECT_NEAR(w.x, 12, 1e-4);
    EXPECT_NEAR(w.z, 0, 1e-4);
    // Detaching keeps the place and size in the world: the local values are recomputed, and the
    // object joins the end of the root list.
    c->setParent(nullptr);
    EXPECT_NEAR(c->transform().position().x, 12, 1e-4);
    EXPECT_NEAR(c->transform().lossyScale().x, 2, 1e-4);
    EXPECT_EQ(fx.scene().rootObjects().back(), c);
}

// Both searches count only objects active in the hierarchy (unless includeInactive), whichever
// object they start from; a detached template counts its own flags.
TEST_F(LifecycleTest, ComponentInChildrenAndComponentsInChildrenAgreeOnInactiveObjects) {
    fx.screens.add("main", [](Scene& s) {
        auto& off = s.createObject("off");  // switched off, with an active child that has a label
        s.createObject("under off", &off).addComponent<Text>();
        off.setActive(false);
        auto& on = s.createObject("on");
        auto& hidden = s.createObject("hidden", &on);  // a switched-off child of an active object
        hidden.addComponent<Text>();
        hidden.setActive(false);
        s.createObject("shown", &on).addComponent<Text>();
    });
    fx.start("main");
    // Taken by position, as find would not return a switched-off object.
    GameObject* off = fx.scene().rootObjects().at(0);
    GameObject* on = fx.scene().find("on");
    auto proto = GameObject::create("template");
    auto& protoChild = proto->addChild(GameObject::create("part"));
    protoChild.addComponent<Text>();
    auto& protoOff = proto->addChild(GameObject::create("part off"));
    protoOff.addComponent<Text>();
    protoOff.setActive(false);

    const struct {
        const char* name;
        const GameObject* from;
        // For example, "on" has two labels below it, one on a switched-off child, so it counts 1
        // active and 2 in all.
        size_t activeCount;  // what both see without includeInactive
        size_t allCount;
    } cases[] = {
        {"switched-off object", off, 0, 1},
        {"active child of a switched-off object", &off->child(0), 0, 1},
        {"active object with a switched-off child", on, 1, 2},
        {"switched-off child itself", &on->child(0), 0, 1},
        {"detached template", proto.get(), 1, 2},
        {"switched-off part of a template", &protoOff, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.from->getComponentsInChildren<Text>().size(), c.activeCount);
        // The single search must find something exactly when the list is not empty.
        EXPECT_EQ(c.from->getComponentInChildren<Text>() != nullptr, c.activeCount > 0);
        EXPECT_EQ(c.from->getComponentsInChildren<Text>(true).size(), c.allCount);
        EXPECT_EQ(c.from->getComponentInChildren<Text>(true) != nullptr, c.allCount > 0);
    }
}

TEST_F(LifecycleTest, DestroyPassHooksRunOnceEachChildrenFirstThenTasksEndThenEverythingIsFreed) {
    fx.screens.add("main", [](Scene& s) {
        auto& a = s.createObject("A");
        a.addComponent<Piece>();
        s.createObject("A1", &a).addComponent<Piece>();
        s.createObject("B").addComponent<Piece>();
    });
    fx.start("main");
    fx.frames(1);
    Scene& s = fx.scene();
    GameObject* a = s.find("A");
    GameObject* a1 = s.find("A1");
    GameObject* b = s.find("B");
    Handle<GameObject> ha(a), ha1(a1), hb(b);
    // A1 gets no task, so just two task lines are expected in the journal.
    a->getComponent<Piece>()->startTask(a->getComponent<Piece>()->idle());
    b->getComponent<Piece>()->startTask(b->getComponent<Piece>()->idle());
    // The child is destroyed on its own after its parent, and B's component before B.
    s.destroy(*a);
    s.destroy(*a1);
    s.destroy(*b->getComponent<Piece>());
    s.destroy(*b);
    journal.clear();
    fx.frames(1);
    // The component destroyed on its own comes first, although it was asked for third, and B's
    // later destroy doesn't repeat its hooks. A1 comes before its parent A, again once. Tasks end
    // after all hooks but before anything is freed, so their guards still find the owner alive.
    EXPECT_EQ(journal, (std::vector<std::string>{"B.onDisable", "B.onDestroy", "A1.onDisable", "A1.onDestroy",
                                                  "A.onDisable", "A.onDestroy", "A.task ended, owner alive",
                                                  "B.task ended, owner alive"}));
    EXPECT_FALSE(ha.alive());
    EXPECT_FALSE(ha1.alive());
    EXPECT_FALSE(hb.alive());
    EXPECT_EQ(s.rootCount(), 0u);
    EXPECT_EQ(s.runningTaskCount(), 0u);
}

TEST_F(LifecycleTest, DestroyPassADestroyedObjectIsNotFoundByLaterHooksOfThePassAndWhatTheyDestroyJoinsIt) {
    struct Looker : Component {
        std::string lookFor;
        std::string destroyToo;
        // Looks first and destroys second, so the line shows the state this hook found, before its
        // own request.
        void onDestroy() override {
            note(gameObject().name() + (scene().find(lookFor) ? " sees " : " does not see ") + lookFor);
            if (!destroyToo.empty())
                if (GameObject* g = scene().find(destroyToo)) scene().destroy(*g);
        }
    };
    fx.screens.add("main", [](Scene& s) {
        auto& first = s.createObject("first").addComponent<Looker>();
        first.lookFor = "first";  // itself, during its own hooks
        first.destroyToo = "third";
        s.createObject("second").addComponent<Looker>().lookFor = "first";
        s.createObject("third").addComponent<Looker>().lookFor = "second";
        s.createObject("kept");
    });
    fx.start("main");
    Scene& s = fx.scene();
    s.destroy(*s.find("first"));
    s.destroy(*s.find("second"));
    fx.frames(1);
    // "first" still finds itself, because an object stays findable during its own hooks. It is
    // gone once "second" runs. "third" was destroyed from within a hook and is handled in the same
    // pass, so one frame removes all three.
    EXPECT_EQ(journal, (std::vector<std::string>{"first sees first", "second does not see first",
                                                  "third does not see second"}));
    ASSERT_EQ(s.rootCount(), 1u);
    EXPECT_EQ(s.rootObjects()[0]->name(), "kept");
}

// Destroying n pieces while n tasks wait must cost work in proportion to n: the task list is
// reaped once per destroy pass and each list of siblings is compacted once. Before, every
// destroyed component scanned every task, and every destroyed object searched its siblings.
TEST_F(LifecycleTest, DestroyPassReloadingOverALoadedLevelCostsWorkInProportionToThePieces) {
    const struct {
        const char* name;
        bool underOneParent;
    } shapes[] = {{"pieces are roots", false}, {"pieces are children of one object", true}};
    for (const auto& shape : shapes) {
        // Two sizes, so that work growing with the square of n can't hide in the limits. At n =
        // 400 the limit is 3600 task visits, while scanning all 1200 tasks for each of the 800
        // destroyed components would take 960000.
        for (size_t n : {100u, 400u}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(n) + " pieces");
            // Turns the journal off, since thousands of hook lines would serve no purpose here.
            // This also holds while f is torn down at the end of each round.
            g_journal = nullptr;
            EngineFixture f;
            f.screens.add("main", [&](Scene& s) {
                s.createObject("Loader").addComponent<Loader>();
                GameObject* parent = shape.underOneParent ? &s.createObject("Level") : nullptr;
                for (size_t i = 0; i < n; ++i) {
                    auto& g = s.createObject("piece", parent);
                    g.addComponent<Piece>();
                    // A second Piece on the same object, so n objects carry 2n components and 2n
                    // tasks.
                    g.addComponent<Piece>();
                }
            });
            f.start("main");
            f.frames(1);
            Scene& s = f.scene();
            std::vector<GameObject*> pieces;
            s.forEachObject([&](GameObject& g) {
                if (g.name() == "piece") pieces.push_back(&g);
            });
            ASSERT_EQ(pieces.size(), n);
            for (GameObject* g : pieces)
                for (Piece* p : g->getComponents<Piece>()) p->startTask(p->idle());
            auto* loader = s.find("Loader")->getComponent<Loader>();
            f.frames(1);

            // A copy, so the old numbers survive the frame whose work is measured.
            const Scene::WorkCounters before = s.workCounters();
            // The reload: every piece goes, and one waiting task per new piece starts.
            for (GameObject* g : pieces) s.destroy(*g);
            for (size_t i = 0; i < n; ++i) loader->startTask(loader->waitForever());
            f.frames(1);
            const Scene::WorkCounters& after = s.workCounters();

            EXPECT_EQ(s.runningTaskCount(), n) << "the pieces' tasks ended, the loader's wait";
            // The Loader remains, and with it the now childless Level when the pieces were its
            // children.
            EXPECT_EQ(s.rootCount(), shape.underOneParent ? 2u : 1u);
            // Live tasks at the reload: 2n of the pieces and n of the loader. A pass over them is
            // a visit each; two task passes a frame (update and end of frame) and one destroy pass.
            const uint64_t tasks = 3 * n;
            EXPECT_LE(after.taskListScans - before.taskListScans, 3u);
            EXPECT_LE(after.taskEntriesVisited - before.taskEntriesVisited, 3 * tasks);
            // One compaction passes each sibling once: n children of Level, or n + 1 roots
            // counting the Loader.
            EXPECT_LE(after.siblingsVisited - before.siblingsVisited, n + 2);
        }
    }
}

TEST_F(LifecycleTest, DestroyPassSwitchingOffAHierarchyStopsItsTasksWithOneReap) {
    fx.screens.add("main", [](Scene& s) {
        auto& level = s.createObject("Level");
        for (int i = 0; i < 50; ++i) s.createObject("piece", &level).addComponent<Piece>();
        s.createObject("other").addComponent<Piece>();
    });
    fx.start("main");
    Scene& s = fx.scene();
    s.forEachObject([](GameObject& g) {
        if (auto* p = g.getComponent<Piece>()) p->startTask(p->idle());
    });
    // 50 pieces under Level and the one on "other".
    EXPECT_EQ(s.runningTaskCount(), 51u);
    const uint64_t scans = s.workCounters().taskListScans;
    s.find("Level")->setActive(false);
    // No frame runs in between, so setActive itself ended the 50 tasks, with one scan for the
    // whole hierarchy and not one per piece.
    EXPECT_EQ(s.workCounters().taskListScans, scans + 1);
    EXPECT_EQ(s.runningTaskCount(), 1u);
    // The owner is only switched off, not destroyed, so its handle still holds when the task frame
    // ends.
    EXPECT_EQ(journal.back(), "piece.task ended, owner alive");
}
