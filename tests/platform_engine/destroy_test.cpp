#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

std::vector<std::string>* g_journal = nullptr;

void note(const std::string& line) {
    if (g_journal) g_journal->push_back(line);
}

// Journals its destroy hooks and runs a frame task until it is stopped.
class Piece : public Component {
public:
    void onDisable() override { note(gameObject().name() + ".onDisable"); }
    void onDestroy() override { note(gameObject().name() + ".onDestroy"); }
    void update() override {}
    Task idle() {
        // Its frame ends when the task is stopped; the owner must still be there then.
        struct Guard {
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
    Task waitForever() { (void)co_await never.operation(); }
};

class DestroyPass : public ::testing::Test {
protected:
    void SetUp() override { g_journal = &journal; }
    void TearDown() override { g_journal = nullptr; }
    std::vector<std::string> journal;
    EngineFixture fx;
};

}  // namespace

TEST_F(DestroyPass, HooksRunOnceEachChildrenFirstThenTasksEndThenEverythingIsFreed) {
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
    a->getComponent<Piece>()->startTask(a->getComponent<Piece>()->idle());
    b->getComponent<Piece>()->startTask(b->getComponent<Piece>()->idle());
    // The child is destroyed on its own after its parent, and B's component before B.
    s.destroy(*a);
    s.destroy(*a1);
    s.destroy(*b->getComponent<Piece>());
    s.destroy(*b);
    journal.clear();
    fx.frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"B.onDisable", "B.onDestroy", "A1.onDisable", "A1.onDestroy",
                                                  "A.onDisable", "A.onDestroy", "A.task ended, owner alive",
                                                  "B.task ended, owner alive"}));
    EXPECT_FALSE(ha.alive());
    EXPECT_FALSE(ha1.alive());
    EXPECT_FALSE(hb.alive());
    EXPECT_EQ(s.rootCount(), 0u);
    EXPECT_EQ(s.runningTaskCount(), 0u);
}

TEST_F(DestroyPass, ADestroyedObjectIsNotFoundByLaterHooksOfThePassAndWhatTheyDestroyJoinsIt) {
    struct Looker : Component {
        std::string lookFor;
        std::string destroyToo;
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
    EXPECT_EQ(journal, (std::vector<std::string>{"first sees first", "second does not see first",
                                                  "third does not see second"}));
    ASSERT_EQ(s.rootCount(), 1u);
    EXPECT_EQ(s.rootObjects()[0]->name(), "kept");
}

// Destroying n pieces while n tasks wait must cost work in proportion to n: the task list is
// reaped once per destroy pass and each list of siblings is compacted once. Before, every
// destroyed component scanned every task, and every destroyed object searched its siblings.
TEST_F(DestroyPass, ReloadingOverALoadedLevelCostsWorkInProportionToThePieces) {
    const struct {
        const char* name;
        bool underOneParent;
    } shapes[] = {{"pieces are roots", false}, {"pieces are children of one object", true}};
    for (const auto& shape : shapes) {
        for (size_t n : {100u, 400u}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(n) + " pieces");
            g_journal = nullptr;
            EngineFixture f;
            f.screens.add("main", [&](Scene& s) {
                s.createObject("Loader").addComponent<Loader>();
                GameObject* parent = shape.underOneParent ? &s.createObject("Level") : nullptr;
                for (size_t i = 0; i < n; ++i) {
                    auto& g = s.createObject("piece", parent);
                    g.addComponent<Piece>();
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

            const Scene::WorkCounters before = s.workCounters();
            // The reload: every piece goes, and one waiting task per new piece starts.
            for (GameObject* g : pieces) s.destroy(*g);
            for (size_t i = 0; i < n; ++i) loader->startTask(loader->waitForever());
            f.frames(1);
            const Scene::WorkCounters& after = s.workCounters();

            EXPECT_EQ(s.runningTaskCount(), n) << "the pieces' tasks ended, the loader's wait";
            EXPECT_EQ(s.rootCount(), shape.underOneParent ? 2u : 1u);
            // Live tasks at the reload: 2n of the pieces and n of the loader. A pass over them is
            // a visit each; two task passes a frame (update and end of frame) and one destroy pass.
            const uint64_t tasks = 3 * n;
            EXPECT_LE(after.taskListScans - before.taskListScans, 3u);
            EXPECT_LE(after.taskEntriesVisited - before.taskEntriesVisited, 3 * tasks);
            EXPECT_LE(after.siblingsVisited - before.siblingsVisited, n + 2);
        }
    }
}

TEST_F(DestroyPass, SwitchingOffAHierarchyStopsItsTasksWithOneReap) {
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
    EXPECT_EQ(s.runningTaskCount(), 51u);
    const uint64_t scans = s.workCounters().taskListScans;
    s.find("Level")->setActive(false);
    EXPECT_EQ(s.workCounters().taskListScans, scans + 1);
    EXPECT_EQ(s.runningTaskCount(), 1u);
    EXPECT_EQ(journal.back(), "piece.task ended, owner alive");
}
