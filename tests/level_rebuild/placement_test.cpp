// Rebuilding single entries: names, transforms, keys with several templates, registration, the
// touch components, and what a failing step leaves behind.
#include "tests/level_rebuild/rebuild_fixture.h"

#include "level/components/placeable_manager.h"
#include "platform/engine/pointer_router.h"
#include "platform/engine/render_components.h"
#include "platform/touch.h"

using namespace engine;
using namespace rebuild_test;

namespace {

// Fails the instantiation of the n-th request (1-based); everything else goes to the templates.
class FailingCatalogue : public platform::assets::AssetCatalogue {
public:
    // Keeps a reference to the inner catalogue, which must therefore outlive this object.
    FailingCatalogue(platform::assets::TemplateCatalogue& inner, int failAt) : inner_(inner), failAt_(failAt) {}
    AsyncOperation<platform::assets::LocateResult> loadResourceLocations(std::string key) override {
        return inner_.loadResourceLocations(std::move(key));
    }
    AsyncOperation<platform::assets::InstantiateResult> instantiateAsync(
        const platform::assets::ResourceLocation& location) override {
        // The count goes up before the comparison, which makes it 1-based. With failAt 2 the first
        // request passes, the second fails without reaching the inner catalogue, and a third would
        // pass again.
        if (++requests == failAt_)
            return completedOperation(platform::assets::InstantiateResult(base::Error{"scripted failure"}));
        return inner_.instantiateAsync(location);
    }
    // Public so that a test can read how many instantiations were asked for, the failed one
    // included.
    int requests = 0;

private:
    platform::assets::TemplateCatalogue& inner_;
    int failAt_;
};

// Carries no state; it exists because a placement runs as a task and a task needs a component to
// be started on.
struct TaskHolder : Component {};

// The failure of a finished placement, "" when every step succeeded.
std::string failureOf(const PlacementOutcome& outcome) {
    return outcome.result ? std::string() : outcome.result.error().message;
}

// Runs single placements side by side, without loading a whole level, so that each outcome can be
// looked at by itself.
class PlacementTest : public RebuildTest {
protected:
    // Starts one placement on a holder object of its own, as the play loaders do.
    std::shared_ptr<PlacementOutcome> place(LevelData::InSceneObject e, platform::assets::AssetCatalogue& c) {
        // Shared between the running task and the test: the call returns before the placement is
        // done, and the test watches finished while frames run. The catalogue goes in by reference
        // and has to live until then.
        auto outcome = std::make_shared<PlacementOutcome>();
        // Every call leaves one more root called "Holder" in the scene, which tests that count
        // roots have to add in.
        auto& holder = fx.scene().createObject("Holder").addComponent<TaskHolder>();
        EXPECT_TRUE(holder.startTask(PlaceableManager::CreateObjectAndWaitUntilCompleted(std::move(e), c, outcome)));
        return outcome;
    }
};

TEST_F(PlacementTest, TheInstanceTakesTheKeyAsNameAndTheSavedTransform) {
    auto outcome = place(entry("Tree", {1, 2, 3}, {0, 90, 0}, {2, 0.5f, -1}), *catalogue);
    ASSERT_TRUE(fx.runUntil([&] { return outcome->finished; }, 20));
    EXPECT_EQ(failureOf(*outcome), "");
    ASSERT_EQ(roots("Tree").size(), 1u);
    GameObject& g = *roots("Tree")[0];
    // Position and scale must arrive exactly as saved, including the uneven and negative scale.
    // The directions below get a tolerance, because the angle goes through a rotation first.
    EXPECT_EQ(g.transform().position(), Vec3(1, 2, 3));
    EXPECT_EQ(g.transform().localScale(), Vec3(2, 0.5f, -1));
    // Turned 90 degrees about the vertical: forward now points along +x.
    EXPECT_NEAR(glm::length(g.transform().forward() - Vec3(1, 0, 0)), 0.0f, 1e-5);
    EXPECT_NEAR(glm::length(g.transform().up() - Vec3(0, 1, 0)), 0.0f, 1e-5);
}

TEST_F(PlacementTest, AKeyWithTwoTemplatesGivesTwoObjectsAndTwoRowsAtTheSamePlace) {
    auto outcome = place(entry("Garden", {4, 0, 1}, {0, 30, 0}), *catalogue);
    ASSERT_TRUE(fx.runUntil([&] { return outcome->finished; }, 20));
    auto made = roots("Garden");
    ASSERT_EQ(made.size(), 2u);  // templates "GardenTree" and "GardenFence", both named by the key
    // The colliders tell the two apart, since their names are equal: the tree has a capsule, the
    // fence a box. Their order is that of the key's templates.
    EXPECT_NE(made[0]->getComponent<CapsuleCollider>(), nullptr);
    EXPECT_NE(made[1]->getComponent<BoxCollider>(), nullptr);
    for (auto* g : made) {
        EXPECT_EQ(g->transform().position(), Vec3(4, 0, 1));
        EXPECT_NEAR(g->transform().eulerAngles().y, 30.0f, 1e-3);
        EXPECT_NE(g->getComponent<platform::touch::Selectable>(), nullptr);
    }
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Garden", "Garden"}));
    EXPECT_EQ(deleteList(), made);
    // With two equal labels, only the link shows which row deletes what. Each row must hold its
    // own object, in the order in which they were made.
    EXPECT_EQ(row(0).getComponent<InSceneObjectButton>()->ObjectToDestroy.get(), made[0]);
    EXPECT_EQ(row(1).getComponent<InSceneObjectButton>()->ObjectToDestroy.get(), made[1]);
}

TEST_F(PlacementTest, TheNextTemplateIsRequestedOnlyOnceThePreviousIsSetUp) {
    auto outcome = place(entry("Garden"), *catalogue);
    fx.frames(1);  // the locations arrive; the first instantiation is requested
    // The count rises from 1 to 2 in step with the finished objects. Requesting both templates
    // together would already give 2 here.
    EXPECT_EQ(catalogue->instantiateRequests(), 1u);
    fx.frames(1);  // the first instance is set up; only now the second is requested
    EXPECT_EQ(roots("Garden").size(), 1u);
    EXPECT_EQ(catalogue->instantiateRequests(), 2u);
    fx.frames(1);
    EXPECT_TRUE(outcome->finished);
    EXPECT_EQ(roots("Garden").size(), 2u);
}

TEST_F(PlacementTest, NamesWithoutATemplateBuildNothingAndReportNothing) {
    // Taken before the three placements, since each adds a holder of its own to the roots.
    const size_t before = fx.scene().rootCount();
    auto camera = place(entry("Main Camera"), *catalogue);
    auto light = place(entry("Directional Light"), *catalogue);
    // Keys are matched with their case: "House" has a template, "house" has none.
    auto lower = place(entry("house"), *catalogue);
    ASSERT_TRUE(fx.runUntil([&] { return camera->finished && light->finished && lower->finished; }, 20));
    EXPECT_EQ(failureOf(*camera), "");
    EXPECT_EQ(fx.scene().rootCount(), before + 3);  // only the three holders
    // Still the one authored camera; the saved entry of that name neither adds a second nor
    // replaces it.
    EXPECT_EQ(roots("Main Camera").size(), 1u);
    EXPECT_TRUE(rowLabels().empty());
    // A key without locations ends before the instantiation step, so it counts as finished and not
    // as failed.
    EXPECT_EQ(catalogue->instantiateRequests(), 0u);
}

TEST_F(PlacementTest, AFailedInstantiationEndsTheEntryButKeepsWhatWasMade) {
    // Garden has two templates, so failing the second request lets the first object through and
    // stops the entry halfway.
    FailingCatalogue failing(*catalogue, 2);
    auto garden = place(entry("Garden", {1, 0, 0}), failing);
    // The house uses the real catalogue directly, so its request does not count towards the
    // failing one's number.
    auto house = place(entry("House"), *catalogue);  // another entry is not affected
    ASSERT_TRUE(fx.runUntil([&] { return garden->finished && house->finished; }, 20));
    EXPECT_EQ(failureOf(*garden), "scripted failure");
    ASSERT_EQ(roots("Garden").size(), 1u);  // the first stays, fully set up
    // The touch component shows that the first object was completely set up before the second was
    // requested, and not left half done by the failure.
    EXPECT_NE(roots("Garden")[0]->getComponent<platform::touch::TwistRotate>(), nullptr);
    EXPECT_EQ(failing.requests, 2);
    EXPECT_EQ(roots("House").size(), 1u);
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Garden", "House"}));
    EXPECT_FALSE(fx.capture.containsSubstring("scripted failure"));  // nobody logs it
}

TEST_F(PlacementTest, WithoutASpawnerTheInstanceStaysUnregistered) {
    // The frame after this lets the removal take effect, so that the instance reads as empty
    // before the placement starts.
    fx.scene().destroy(*fx.scene().find("SpawnManager"));
    fx.frames(1);
    ASSERT_FALSE(SpawnManager::_instance);
    auto outcome = place(entry("Rock"), *catalogue);
    ASSERT_TRUE(fx.runUntil([&] { return outcome->finished; }, 20));
    EXPECT_EQ(failureOf(*outcome), "no SpawnManager in the screen");
    // The spawner is missed only after the object has been made and named. The step ends there: no
    // row is added, and the touch components, which come after registration, are missing too.
    ASSERT_EQ(roots("Rock").size(), 1u);
    EXPECT_TRUE(rowLabels().empty());
    EXPECT_EQ(roots("Rock")[0]->getComponent<platform::touch::Selectable>(), nullptr);
}

TEST_F(PlacementTest, ARebuiltObjectIsSelectedByATapAndTurnsGreen) {
    auto outcome = place(entry("Obstacle", {0, 0, 0}), *catalogue);
    ASSERT_TRUE(fx.runUntil([&] { return outcome->finished; }, 20));
    ASSERT_EQ(roots("Obstacle").size(), 1u);
    GameObject& g = *roots("Obstacle")[0];
    auto* cam = Camera::main(fx.scene());
    ASSERT_NE(cam, nullptr);
    // Aims half a unit above the object's position, which lies at ground level, so the tap meets
    // the body and not its foot. The conversion to Vec2 drops the depth.
    const Vec2 p(cam->worldToScreenPoint(g.transform().position() + Vec3(0, 0.5f, 0)));
    PointerRouter router(*fx.engine);
    // Press and release at the same point, one frame apart, make a tap and not a drag.
    router.press(p);
    fx.frames(1);
    router.release(p);
    fx.frames(1);
    EXPECT_TRUE(g.getComponent<platform::touch::Selectable>()->isSelected());
    const auto renderers = g.getComponentsInChildren<MeshRenderer>();
    ASSERT_FALSE(renderers.empty());
    // The colour has to reach the renderers of child objects too, so a model made of several parts
    // turns green as a whole.
    for (auto* r : renderers) EXPECT_EQ(r->color(), Vec4(0, 1, 0, 1));
}

}  // namespace
