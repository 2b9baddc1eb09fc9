// A level written by the serializer comes back in a fresh editor screen object for object, at the
// same transforms, with one inventory row each; every row deletes exactly its own object; saving
// the rebuilt level writes the same names and transforms again.
#include "tests/level_rebuild/rebuild_fixture.h"

#include "level/level_document_reader.h"
#include "level/serializer_manager.h"
#include "platform/engine/primitives.h"

using namespace engine;
using namespace rebuild_test;

namespace {

class RoundTripTest : public RebuildTest {
protected:
    // The entries of a document that name a template, in document order.
    std::vector<LevelData::InSceneObject> placeable(const std::string& text) {
        auto doc = LevelData::readLevelDocument(text);
        EXPECT_TRUE(doc) << doc.error().describe();
        std::vector<LevelData::InSceneObject> out;
        if (!doc) return out;
        for (auto& o : doc->ObjectsInScene.objects)
            if (catalogue->contains(o.name)) out.push_back(o);
        return out;
    }
    static Quat rotationOf(const LevelData::InSceneObject& o) {
        return quatFromEuler({o.transform.rotation.x, o.transform.rotation.y, o.transform.rotation.z});
    }
    void expectSameTransform(const GameObject& g, const LevelData::InSceneObject& o) {
        const auto& t = o.transform;
        EXPECT_EQ(g.name(), o.name);
        EXPECT_EQ(g.transform().position(), Vec3(t.position.x, t.position.y, t.position.z)) << o.name;
        EXPECT_EQ(g.transform().localScale(), Vec3(t.localScale.x, t.localScale.y, t.localScale.z)) << o.name;
        EXPECT_LT(angleBetween(g.transform().rotation(), rotationOf(o)), 0.01f) << o.name;
    }
};

TEST_F(RoundTripTest, ALevelComesBackObjectForObjectAndEveryRowDeletesItsOwn) {
    // The author's screen: the fixed objects and some placed ones, including a duplicate name.
    fx.screens.add("Author", [](Scene& s) {
        s.createObject("Main Camera").addComponent<Camera>();
        s.createObject("Directional Light");
        s.createObject("Canvas");
        auto put = [&](const char* name, Vec3 p, Vec3 r, Vec3 sc) {
            GameObject& g = s.createObject(name);
            g.transform().setPosition(p);
            g.transform().setEulerAngles(r);
            g.transform().setLocalScale(sc);
        };
        put("House", {1.5f, 0, 2.25f}, {0, 90, 0}, {1, 1, 1});
        put("Tree", {-3, 0, 4}, {10, 20, 30}, {1, 2, 1});
        put("Tree", {-3.1f, 0, 5}, {0, 0, 0}, {0.5f, 0.5f, 0.5f});
        put("Cube", {0.1f, 0.2f, 0.3f}, {-45, 0, 90}, {-1, 2, 3});
        put("Coin", {0, 1, 10}, {0, 0, 0}, {1, 1, 1});
        put("RunnerPlayer", {0, 0, -2}, {0, 180, 0}, {1, 1, 1});
    });
    fx.engine->loadScreenNow("Author");
    const std::string text = SerializerManager::SerializeScene(fx.scene());
    const auto expected = placeable(text);
    ASSERT_EQ(expected.size(), 6u);
    writeText("town", text);

    openEditor();
    EXPECT_TRUE(spawner().spawnLevel("town"));
    settle();

    const auto made = deleteList();
    ASSERT_EQ(made.size(), expected.size());
    std::vector<std::string> names;
    for (size_t i = 0; i < made.size(); ++i) {
        expectSameTransform(*made[i], expected[i]);
        names.push_back(expected[i].name);
    }
    EXPECT_EQ(rowLabels(), names);
    EXPECT_EQ(sceneNameField(), "town");

    // Saving the rebuilt level writes the same names and transforms.
    const auto again = placeable(SerializerManager::SerializeScene(fx.scene()));
    ASSERT_EQ(again.size(), expected.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].name, expected[i].name);
        EXPECT_EQ(again[i].transform.position, expected[i].transform.position);
        EXPECT_EQ(again[i].transform.localScale, expected[i].transform.localScale);
        EXPECT_LT(angleBetween(rotationOf(again[i]), rotationOf(expected[i])), 0.01f);
    }

    // Each row deletes exactly its own object, and then itself; the second "Tree" row first.
    std::vector<Handle<GameObject>> alive;
    for (auto* g : made) alive.emplace_back(g);
    const std::vector<size_t> order = {2, 0, 5, 1, 4, 3};  // indices into the original rows
    std::vector<Handle<GameObject>> rows;
    for (auto* r : inventory().gameObject().children()) rows.emplace_back(r);
    for (size_t k = 0; k < order.size(); ++k) {
        press(*rows[order[k]]);
        fx.frames(1);
        for (size_t i = 0; i < alive.size(); ++i) {
            const bool deleted = std::find(order.begin(), order.begin() + k + 1, i) != order.begin() + k + 1;
            EXPECT_EQ(alive[i].alive(), !deleted) << "after pressing row " << order[k] << ", object " << i;
            EXPECT_EQ(rows[i].alive(), !deleted);
        }
    }
    // The objects are gone from the next save too.
    EXPECT_TRUE(placeable(SerializerManager::SerializeScene(fx.scene())).empty());
}

}  // namespace
