// The spawner: loading levels over each other, missing documents, the fixed names, primitives.
#include "tests/level_rebuild/rebuild_fixture.h"

#include "platform/touch.h"

using namespace engine;
using namespace rebuild_test;

namespace {

// Loads small levels from the data folder over each other and follows what the spawner makes of
// them: scene roots, inventory rows, the scene name field and its delete list, objsInScene. The
// next spawnLevel clears what is on that list, so an object kept off it outlives the load.
// spawnLevel reports at once whether the document could be read, but the objects appear over the
// following frames, so settle() must run before they are checked. spawnerEvent has its primitive
// ready on return and needs no settle().
class SpawnManagerTest : public RebuildTest {
protected:
    // SetUp calls this before the screen is built. The prototype is named CanvasTemplate, yet a
    // rebuilt object appears as a root called "Canvas", so the prototype's own name does not carry
    // over.
    void addTemplates(platform::assets::TemplateCatalogue& c) override {
        // A template under a fixed scene name, to see that the registries keep off it.
        c.add("Canvas", GameObject::create("CanvasTemplate"));
    }
    // The two levels share no object name, so whatever is left of A can be told from what B
    // brought. Nothing is loaded here.
    void writeAandB() {
        writeLevel("A", levelOf({entry("House", {1, 0, 2}), entry("Tree", {-2, 0, 4})}));
        writeLevel("B", levelOf({entry("Rock", {0, 0, 7})}));
    }
};

TEST_F(SpawnManagerTest, SpawnLevelReplacesThePreviousLevelAndNamesTheField) {
    writeAandB();
    EXPECT_TRUE(spawner().spawnLevel("A"));
    settle();
    EXPECT_EQ(roots("House").size(), 1u);
    EXPECT_EQ(roots("Tree").size(), 1u);
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"House", "Tree"}));
    EXPECT_EQ(sceneNameField(), "A");

    EXPECT_TRUE(spawner().spawnLevel("B"));
    settle();
    EXPECT_TRUE(roots("House").empty());
    EXPECT_TRUE(roots("Tree").empty());
    ASSERT_EQ(roots("Rock").size(), 1u);
    EXPECT_EQ(roots("Rock")[0]->transform().position(), Vec3(0, 0, 7));
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Rock"}));
    EXPECT_EQ(sceneNameField(), "B");
    // Compares the objects themselves: after the second load the list holds B's rock alone, with
    // nothing left over from A.
    EXPECT_EQ(deleteList(), roots("Rock"));
}

TEST_F(SpawnManagerTest, SpawnLevel2BuildsOnTopAndLeavesTheFieldAlone) {
    writeAandB();
    EXPECT_TRUE(spawner().spawnLevel("A"));
    settle();
    // Unlike spawnLevel, this clears nothing first, so the delete list grows from A's two objects
    // to 2 + 1 = 3, and a later spawnLevel would clear all three.
    spawner().spawnLevel2("B");
    settle();
    EXPECT_EQ(roots("House").size(), 1u);
    EXPECT_EQ(roots("Tree").size(), 1u);
    EXPECT_EQ(roots("Rock").size(), 1u);
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"House", "Tree", "Rock"}));
    EXPECT_EQ(sceneNameField(), "A");
    EXPECT_EQ(deleteList().size(), 3u);
}

// The name also becomes part of the generated test's name, so it has to be unique among the cases.
struct BadDocument {
    const char* name;
    const char* text;  // nullptr: no file at all
};

class SpawnManagerBadDocument : public SpawnManagerTest, public ::testing::WithParamInterface<BadDocument> {};

TEST_P(SpawnManagerBadDocument, LogsItsNameAndRebuildsNothingButStillClears) {
    writeAandB();
    // A good level goes in first, so that the clearing done by the failed load can be seen.
    EXPECT_TRUE(spawner().spawnLevel("A"));
    settle();
    const auto& c = GetParam();
    if (c.text) writeText("bad", c.text);
    // Loading A left "A" in the field. A value that belongs to neither level shows that the failed
    // load does not write to it at all.
    UIManager::_instance->setLoadedSceneName("kept");
    const auto built = spawner().spawnLevel("bad");
    ASSERT_FALSE(built);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // message starts with this text and a miss gives npos. What follows the prefix is left open.
    EXPECT_EQ(built.error().message.rfind(c.text ? "Its file is damaged (" : "It is not on this device yet", 0), 0u)
        << built.error().message;
    settle();
    EXPECT_TRUE(logged("JSON FILE OF SCENE : bad CANNOT BE FOUND"));
    EXPECT_TRUE(roots("House").empty());  // the previous level is gone all the same
    EXPECT_TRUE(rowLabels().empty());
    EXPECT_TRUE(deleteList().empty());
    EXPECT_EQ(sceneNameField(), "kept");
}

// "wrong type" is well-formed JSON whose objects value is a string instead of a list, so it gets
// past the parser and must be turned down by the check of its structure.
INSTANTIATE_TEST_SUITE_P(Cases, SpawnManagerBadDocument,
                         ::testing::Values(BadDocument{"missing", nullptr}, BadDocument{"truncated", "{\"LevelName\":\"x\",\"Obj"},
                                           BadDocument{"not json", "House at 1,2,3"},
                                           BadDocument{"wrong type", "{\"ObjectsInScene\":{\"objects\":\"House\"}}"}),
                         [](const auto& param) {
                             // GoogleTest does not accept spaces in the names of parameterized
                             // tests, so "not json" becomes "not_json".
                             std::string n = param.param.name;
                             for (auto& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

// Pasted together, DownloadedLevels/../escape_CustomLevel.json is escape_CustomLevel.json in the
// data folder itself. A readable level lies there, so the load can fail only because the name is
// refused, not for want of a file.
TEST_F(SpawnManagerTest, ANameThatWouldLeaveTheFolderReadsNothing) {
    // A document that "../escape" would name if names were pasted into paths unchecked.
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "escape_CustomLevel.json",
                                               LevelData::writeLevelDocument(levelOf({entry("House")}))));
    const auto built = spawner().spawnLevel("../escape");
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message, "\"../escape\" can't be a level name.");
    settle();
    EXPECT_TRUE(logged("JSON FILE OF SCENE : ../escape CANNOT BE FOUND"));
    EXPECT_TRUE(roots("House").empty());
}

TEST_F(SpawnManagerTest, ALevelNeverDownloadedBuildsOnceItsDocumentArrives) {
    // The failed load is not kept waiting for its document: the file written later is built only
    // by the second spawnLevel call.
    EXPECT_FALSE(spawner().spawnLevel("later"));
    settle();
    EXPECT_TRUE(logged("JSON FILE OF SCENE : later CANNOT BE FOUND"));
    EXPECT_TRUE(deleteList().empty());
    writeLevel("later", levelOf({entry("Coin", {0, 1, 3})}));
    // Drops the first load's message, which would otherwise still be found by the check that the
    // second load does not log it.
    fx.capture.clear();
    EXPECT_TRUE(spawner().spawnLevel("later"));
    settle();
    EXPECT_FALSE(logged("JSON FILE OF SCENE : later CANNOT BE FOUND"));
    EXPECT_EQ(roots("Coin").size(), 1u);
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Coin"}));
}

TEST_F(SpawnManagerTest, AFixedNameStaysOffTheDeleteListAndSurvivesTheNextLoad) {
    writeLevel("withCanvas", levelOf({entry("Canvas", {0, 3, 0}), entry("House")}));
    writeLevel("B", levelOf({entry("Rock")}));
    EXPECT_TRUE(spawner().spawnLevel("withCanvas"));
    settle();
    ASSERT_EQ(roots("Canvas").size(), 2u);  // the screen's own and the rebuilt one
    // Roots are listed in order of creation, so the screen's own canvas is at index 0 and the
    // rebuilt one at index 1.
    GameObject* rebuilt = roots("Canvas")[1];
    // Being kept off the delete list does not keep an object out of the inventory: the canvas gets
    // a row, but one without an object to destroy.
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Canvas", "House"}));
    EXPECT_EQ(deleteList(), roots("House"));

    fx.capture.clear();
    press(row(0));  // the Canvas row deletes nothing
    fx.frames(1);
    EXPECT_TRUE(logged("NULL"));
    EXPECT_EQ(roots("Canvas").size(), 2u);
    EXPECT_EQ(rowLabels().size(), 2u);

    EXPECT_TRUE(spawner().spawnLevel("B"));
    settle();
    ASSERT_EQ(roots("Canvas").size(), 2u);
    // Level B has no canvas entry, and the pointer is the same as before, so this is the old
    // object left standing and not a new one.
    EXPECT_EQ(roots("Canvas")[1], rebuilt);
    EXPECT_TRUE(roots("House").empty());
}

TEST_F(SpawnManagerTest, EveryFixedNameIsKeptOffTheList) {
    for (const char* name : {"Main Camera", "Directional Light", "StorageManager", "Canvas", "EventSystem",
                             "TouchInput", "Tap To Select"}) {
        // These are plain new objects that share just the name with the fixed ones, so the name
        // alone decides.
        GameObject& g = fx.scene().createObject(name);
        spawner().addObjectInDeleteSceneToList(g);
    }
    EXPECT_TRUE(deleteList().empty());
    // The comparison is case-sensitive: "canvas" is not a fixed name and goes on the list.
    GameObject& lower = fx.scene().createObject("canvas");
    spawner().addObjectInDeleteSceneToList(lower);
    spawner().addObjectInDeleteSceneToList(lower);  // no check for duplicates
    EXPECT_EQ(deleteList().size(), 2u);
}

TEST_F(SpawnManagerTest, AnObjectDeletedFromTheInventoryIsPassedOverWhenClearing) {
    writeAandB();
    EXPECT_TRUE(spawner().spawnLevel("A"));
    settle();
    press(row(0));
    fx.frames(1);
    EXPECT_TRUE(roots("House").empty());
    // Reads the raw list because deleteList() skips dead handles and would show 1. The next load
    // has to step over the dead entry and then start the list afresh, which leaves just the rock.
    EXPECT_EQ(spawner().objsInScene.size(), 2u);  // the list keeps the deleted entry
    EXPECT_TRUE(spawner().spawnLevel("B"));
    settle();
    EXPECT_TRUE(roots("Tree").empty());
    EXPECT_EQ(roots("Rock").size(), 1u);
    EXPECT_EQ(spawner().objsInScene.size(), 1u);
}

struct PrimitiveCase {
    const char* argument;
    const char* made;
    // GoogleTest prints parameters through this function, so a failing case shows its argument and
    // the expected kind.
    friend void PrintTo(const PrimitiveCase& c, std::ostream* os) { *os << '"' << c.argument << "\" -> " << c.made; }
};

class SpawnerEvent : public SpawnManagerTest, public ::testing::WithParamInterface<PrimitiveCase> {};

TEST_P(SpawnerEvent, MakesTheNamedPrimitiveAtTheOffsetRegisteredAndTouchEditable) {
    const auto& c = GetParam();
    const size_t before = fx.scene().rootCount();
    spawner().spawnerEvent(c.argument);
    ASSERT_EQ(fx.scene().rootCount(), before + 1);
    GameObject& g = *fx.scene().rootObjects().back();
    EXPECT_EQ(g.name(), c.made);
    // The direction varies from one spawn to the next, so only the distance from the origin can be
    // checked.
    EXPECT_NEAR(glm::length(g.transform().position()), content::kEditorDistanceOffset, 1e-4);
    EXPECT_LT(angleBetween(g.transform().rotation(), Quat(1, 0, 0, 0)), 1e-3);
    EXPECT_EQ(g.transform().localScale(), Vec3(1));
    EXPECT_NE(g.getComponent<Collider>(), nullptr);
    // The touch components come last, in their required order.
    std::vector<std::string> types;
    for (size_t i = 0; i < g.componentCount(); ++i) types.push_back(g.componentAt(i).typeName());
    // Guards the line below: with fewer than four components, end() - 4 would point before the
    // start of the vector.
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(types.end() - 4, types.end()),
              (std::vector<std::string>{"Selectable", "RendererSelectedColor", "DragTranslate", "TwistRotate"}));
    EXPECT_EQ(g.getComponent<platform::touch::RendererSelectedColor>()->selectedColor, Vec4(0, 1, 0, 1));
    // The drag must answer to the Selectable on its own object, or selecting another object would
    // decide whether this one moves.
    EXPECT_EQ(g.getComponent<platform::touch::DragTranslate>()->requiredSelectable.get(),
              g.getComponent<platform::touch::Selectable>());
    EXPECT_EQ(deleteList(), std::vector<GameObject*>{&g});
    EXPECT_EQ(rowLabels(), std::vector<std::string>{c.made});
    EXPECT_EQ(row(0).getComponent<InSceneObjectButton>()->ObjectToDestroy.get(), &g);
}

// Kinds are matched exactly, case included, and whatever does not match falls back to a plane:
// "cube" and "House" both make a root named "Plane".
INSTANTIATE_TEST_SUITE_P(Kinds, SpawnerEvent,
                         ::testing::Values(PrimitiveCase{"Cube", "Cube"}, PrimitiveCase{"Sphere", "Sphere"},
                                           PrimitiveCase{"Capsule", "Capsule"}, PrimitiveCase{"Cylinder", "Cylinder"},
                                           PrimitiveCase{"Plane", "Plane"}, PrimitiveCase{"cube", "Plane"},
                                           PrimitiveCase{"", "Plane"}, PrimitiveCase{"House", "Plane"}));

TEST_F(SpawnManagerTest, PrimitivesLandAllAroundTheOrigin) {
    Vec3 sum(0);
    for (int i = 0; i < 40; ++i) {
        spawner().spawnerEvent("Sphere");
        const Vec3 p = fx.scene().rootObjects().back()->transform().position();
        EXPECT_NEAR(glm::length(p), content::kEditorDistanceOffset, 1e-4);
        // For independent uniform directions the mean of 40 points has a typical length of radius
        // / √40, about 0.16 of the radius, so the bound of 0.5 leaves ample room. A direction that
        // never changed would give the full radius.
        sum += p;
    }
    // Uniform directions average out near the centre (40 draws: well within half the radius).
    EXPECT_LT(glm::length(sum / 40.0f), content::kEditorDistanceOffset * 0.5f);
}

TEST_F(SpawnManagerTest, TheDeleteListStartsEmptyWhenTheSpawnerStarts) {
    GameObject& g = fx.scene().createObject("Late");
    // From here on spawner() would return this second one too, as it goes through _instance.
    auto& second = g.addComponent<SpawnManager>();  // becomes _instance at once
    EXPECT_EQ(SpawnManager::_instance.get(), &second);
    second.addObjectInDeleteSceneToList(fx.scene().createObject("Early"));
    // Starting empties the list, so whatever is registered between adding the component and its
    // first frame is forgotten, as "Early" is here.
    fx.frames(1);  // it starts
    EXPECT_TRUE(second.objsInScene.empty());
}

}  // namespace
