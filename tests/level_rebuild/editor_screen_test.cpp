// The editor screen as authored: its fixed objects, the template panel and the primitive buttons.
#include "tests/level_rebuild/rebuild_fixture.h"

#include "level/fixed_scene_names.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_components.h"

using namespace engine;
using namespace rebuild_test;

namespace {

class EditorScreenTest : public RebuildTest {};

TEST_F(EditorScreenTest, HoldsEveryFixedObjectAsARoot) {
    for (auto name : level::kFixedSceneNames) EXPECT_EQ(roots(std::string(name)).size(), 1u) << name;
    EXPECT_NE(Camera::main(fx.scene()), nullptr);
    EXPECT_EQ(&Camera::main(fx.scene())->gameObject(), roots("Main Camera")[0]);
    EXPECT_TRUE(SpawnManager::_instance);
    EXPECT_TRUE(ObjectInSceneInventory::_instance);
    EXPECT_TRUE(StorageManager::_instance);
    EXPECT_TRUE(UIManager::_instance);
}

TEST_F(EditorScreenTest, ThePanelListsEveryPlaceableTemplateAndAnEntryPlacesIt) {
    GameObject* panel = fx.scene().find("TemplatesPanel");
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> entries;
    for (auto* e : panel->children()) entries.push_back(e->name());
    std::vector<std::string> expected;
    for (const auto& key : content::placeableTemplateKeys()) {
        expected.push_back(key + "Template");
        EXPECT_TRUE(catalogue->contains(key)) << key;
    }
    EXPECT_EQ(entries, expected);
    fx.scene().find("RunnerPlayerTemplate")->getComponent<Button>()->press();
    settle();
    ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
    EXPECT_EQ(rowLabels(), std::vector<std::string>{"RunnerPlayer"});
    EXPECT_EQ(deleteList(), roots("RunnerPlayer"));
}

TEST_F(EditorScreenTest, ThePrimitiveButtonsCallTheSpawnerWithTheirKind) {
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) {
        fx.scene().find(std::string(kind) + "Button")->getComponent<Button>()->press();
        EXPECT_EQ(fx.scene().rootObjects().back()->name(), kind);
    }
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}));
}

TEST_F(EditorScreenTest, EveryPrimitiveHasATemplateSoASavedOneComesBack) {
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) EXPECT_TRUE(catalogue->contains(kind));
    spawner().spawnerEvent("Capsule");
    const Vec3 at = roots("Capsule")[0]->transform().position();
    writeLevel("prim", levelOf({entry("Capsule", at)}));
    spawner().spawnLevel("prim");
    settle();
    ASSERT_EQ(roots("Capsule").size(), 1u);
    EXPECT_EQ(roots("Capsule")[0]->transform().position(), at);
    EXPECT_NE(roots("Capsule")[0]->getComponent<CapsuleCollider>(), nullptr);
}

}  // namespace
