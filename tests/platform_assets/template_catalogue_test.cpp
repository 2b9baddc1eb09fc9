// The template catalogue: keys to ordered locations, instantiation into the active screen, both
// answered on a later frame; errors reach the waiting task as results.
#include <gtest/gtest.h>

#include <optional>

#include "platform/asset_catalogue.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using platform::assets::InstantiateResult;
using platform::assets::LocateResult;
using platform::assets::ResourceLocation;
using platform::assets::TemplateCatalogue;

namespace {

// value shows that component data is copied into an instance, and woke shows whether awake() has
// run on it.
struct Marker : Component {
    int value = 0;
    bool woke = false;
    void awake() override { woke = true; }
};

// Builds the object outside any scene, so its Marker stays unwoken. The child is there to let a
// test see that copies take the whole tree and not just the root.
std::unique_ptr<GameObject> prototype(const std::string& name, int value) {
    auto g = GameObject::create(name);
    g->addComponent<Marker>().value = value;
    g->addChild(GameObject::create("Child"));
    return g;
}

// Asks from inside a frame task and records the frames of the request and of the answers.
struct Asker : Component {
    TemplateCatalogue* catalogue = nullptr;
    std::string key;
    uint64_t askedAt = 0, locatedAt = 0, madeAt = 0;
    std::optional<LocateResult> located;  // set once answered
    std::vector<InstantiateResult> made;
    bool done = false;
    // The request is made from a task, so each co_await resumes run() in the frame in which the
    // catalogue answers.
    void start() override { startTask(run()); }
    Task run() {
        askedAt = time().frameCount();
        located = co_await catalogue->loadResourceLocations(key);
        locatedAt = time().frameCount();
        // Each instantiation is awaited before the next is asked for, so the answers cannot share
        // a frame and made keeps the order of the locations. value() needs a successful answer,
        // which holds even for an unknown key because that gives an empty list.
        for (const auto& loc : located->value()) made.push_back(co_await catalogue->instantiateAsync(loc));
        madeAt = time().frameCount();
        done = true;
    }
};

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The one root object here is the baseline: a root count of 1 in the tests below means
        // that nothing was instantiated.
        fx.screens.add("s", [](Scene& s) { s.createObject("Existing"); });
        fx.create();
        catalogue = std::make_unique<TemplateCatalogue>(*fx.engine);
        fx.engine->loadScreenNow("s");
    }
    void TearDown() override {
        // The catalogue was built on the engine inside fx, so it is released while that engine
        // still exists.
        catalogue.reset();
    }
    // The fields are filled in after addComponent, which works because start() runs in a later
    // frame and not inside that call. Otherwise run() would find a null catalogue.
    Asker& ask(const std::string& key) {
        auto& a = fx.scene().createObject("Asker").addComponent<Asker>();
        a.catalogue = catalogue.get();
        a.key = key;
        return a;
    }
    testsupport::EngineFixture fx;
    std::unique_ptr<TemplateCatalogue> catalogue;
};

TEST_F(CatalogueTest, AKeyResolvesToItsTemplatesInOrderOnALaterFrame) {
    catalogue->add("Garden", prototype("GardenTree", 1));
    catalogue->add("House", prototype("House", 2));
    catalogue->add("Garden", prototype("GardenFence", 3));
    // The operation is not done in the frame that asked, so result() is read after a frame has
    // passed and isDone() has been checked.
    auto op = catalogue->loadResourceLocations("Garden");
    EXPECT_FALSE(op.isDone());
    fx.frames(1);
    ASSERT_TRUE(op.isDone());
    ASSERT_TRUE(op.result().ok());
    ASSERT_EQ(op.result()->size(), 2u);
    // Garden was added first and third, with House between them, yet its own templates keep the
    // order in which they were added.
    EXPECT_EQ(op.result().value()[0].primaryKey, "GardenTree");
    EXPECT_EQ(op.result().value()[1].primaryKey, "GardenFence");
    EXPECT_EQ(op.result().value()[0].key, "Garden");
    // A key that has two templates is listed once.
    EXPECT_EQ(catalogue->keys(), (std::vector<std::string>{"Garden", "House"}));
}

TEST_F(CatalogueTest, AnUnknownKeyIsAnEmptyListNotAnError) {
    catalogue->add("House", prototype("House", 2));
    auto op = catalogue->loadResourceLocations("Main Camera");
    fx.frames(1);
    ASSERT_TRUE(op.isDone());
    EXPECT_TRUE(op.result().ok());
    EXPECT_TRUE(op.result()->empty());
    auto lower = catalogue->loadResourceLocations("house");  // keys are case-sensitive
    fx.frames(1);
    ASSERT_TRUE(lower.isDone());
    ASSERT_TRUE(lower.result().ok());
    EXPECT_TRUE(lower.result()->empty());
}

TEST_F(CatalogueTest, InstantiatingMakesADeepCopyAsTheLastRootOfTheActiveScreen) {
    // The key and the object's name differ on purpose: the copy is expected to carry the
    // template's name, not the key.
    auto loc = catalogue->add("House", prototype("HouseTemplate", 42));
    auto op = catalogue->instantiateAsync(loc);
    EXPECT_EQ(fx.scene().rootCount(), 1u);  // nothing before the answer
    fx.frames(1);
    ASSERT_TRUE(op.isDone());
    ASSERT_TRUE(op.result().ok()) << op.result().error().message;
    GameObject* g = op.result()->get();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(fx.scene().rootObjects().back(), g);
    EXPECT_EQ(g->parent(), nullptr);
    EXPECT_EQ(g->name(), "HouseTemplate");
    ASSERT_NE(g->getComponent<Marker>(), nullptr);
    EXPECT_EQ(g->getComponent<Marker>()->value, 42);
    // Joining the active scene woke the copy, while the template's own Marker is checked below to
    // be still asleep.
    EXPECT_TRUE(g->getComponent<Marker>()->woke);
    EXPECT_EQ(g->childCount(), 1u);
    // The template itself is untouched and outside any screen.
    EXPECT_EQ(catalogue->prototype(loc)->scene(), nullptr);
    EXPECT_FALSE(catalogue->prototype(loc)->getComponent<Marker>()->woke);
}

TEST_F(CatalogueTest, AWaitingTaskGetsEachAnswerOnALaterFrame) {
    catalogue->add("Garden", prototype("A", 1));
    catalogue->add("Garden", prototype("B", 2));
    Asker& a = ask("Garden");
    // Gives up after 20 frames, so a task that is never resumed fails the test instead of hanging
    // it.
    ASSERT_TRUE(fx.runUntil([&] { return a.done; }, 20));
    EXPECT_GT(a.locatedAt, a.askedAt);
    EXPECT_GE(a.madeAt, a.locatedAt + 2);  // two instantiations, one after the other
    ASSERT_EQ(a.made.size(), 2u);
    EXPECT_EQ(a.made[0].value()->name(), "A");
    EXPECT_EQ(a.made[1].value()->name(), "B");
}

TEST_F(CatalogueTest, FailuresAreReportedToTheWaiter) {
    auto loc = catalogue->add("House", prototype("House", 1));
    // A location that add() never returned. It is answered with an error that quotes the name it
    // was given.
    ResourceLocation bogus{"Nothing", "Nothing", 999};
    auto unknown = catalogue->instantiateAsync(bogus);
    // loc was valid when add() returned it, but a location does not keep its template alive: after
    // the removal it fails just like the invented one.
    catalogue->remove("House");
    auto removed = catalogue->instantiateAsync(loc);
    fx.frames(1);
    ASSERT_TRUE(unknown.isDone());
    ASSERT_FALSE(unknown.result().ok());
    EXPECT_EQ(unknown.result().error().message, "no template at this location of 'Nothing'");
    ASSERT_TRUE(removed.isDone());
    ASSERT_FALSE(removed.result().ok());
    EXPECT_EQ(removed.result().error().message, "no template at this location of 'House'");
    EXPECT_EQ(fx.scene().rootCount(), 1u);
    EXPECT_FALSE(catalogue->contains("House"));
}

TEST_F(CatalogueTest, ARequestNobodyWaitsForAnyMoreMakesNothing) {
    auto loc = catalogue->add("House", prototype("House", 1));
    {
        // The operation is destroyed at the end of this block, before a frame could answer it, and
        // that withdraws the request.
        auto dropped = catalogue->instantiateAsync(loc);
    }
    fx.frames(2);
    EXPECT_EQ(fx.scene().rootCount(), 1u);
    // The request is still counted although it made nothing, so this number is of requests, not of
    // instances.
    EXPECT_EQ(catalogue->instantiateRequests(), 1u);
}

TEST_F(CatalogueTest, AnswersStillQueuedWhenTheCatalogueEndsAreDropped) {
    auto loc = catalogue->add("House", prototype("House", 1));
    auto op = catalogue->instantiateAsync(loc);
    // The operation outlives the catalogue. It must stay unfinished, and the queued answer must
    // not reach into the destroyed object on the next frame.
    catalogue.reset();
    fx.frames(1);
    EXPECT_FALSE(op.isDone());
    EXPECT_EQ(fx.scene().rootCount(), 1u);
}

}  // namespace
