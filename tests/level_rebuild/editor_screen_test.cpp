// The editor screen as authored: its fixed objects, the template panel and the primitive buttons.
#include "tests/level_rebuild/rebuild_fixture.h"

#include "editor/components/local_level_save.h"
#include "editor/components/template_spawn_point.h"
#include "level/fixed_scene_names.h"
#include "level/level_document_reader.h"
#include "platform/engine/event_system.h"
#include "platform/runtime_editor.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_components.h"

using namespace engine;
using namespace rebuild_test;

namespace {

// Starts each case from the editor screen that the fixture has built, run for one frame and opened
// the inventory on. The cases act on it through its buttons and fields, through raw pointer and
// wheel events, or through the spawner. They read the outcome from the scene roots, the inventory
// rows, the editing service resolved from the scene, and the log. Pointer handling, toolbar state
// and selection tint are followed up in frames, so the cases step one or more frames between such
// an action and its check.
class EditorScreenTest : public RebuildTest {};

// roots() looks at root objects alone, so a fixed object nested under another one counts as 0 and
// a doubled one as 2; both fail.
TEST_F(EditorScreenTest, HoldsEveryFixedObjectAsARoot) {
    for (auto name : level::kFixedSceneNames) EXPECT_EQ(roots(std::string(name)).size(), 1u) << name;
    EXPECT_NE(Camera::main(fx.scene()), nullptr);
    EXPECT_EQ(&Camera::main(fx.scene())->gameObject(), roots("Main Camera")[0]);
    EXPECT_TRUE(SpawnManager::_instance);
    EXPECT_TRUE(ObjectInSceneInventory::_instance);
    EXPECT_TRUE(StorageManager::_instance);
    EXPECT_TRUE(UIManager::_instance);
}

TEST_F(EditorScreenTest, ThePanelListsASpawnPointForEveryPlaceableTemplateAndADragPlacesIt) {
    GameObject* panel = fx.scene().find("TemplatesPanel");
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> entries;
    for (auto* e : panel->children()) entries.push_back(e->name());
    // Built in the order of the placeable keys and compared as a whole vector, so a missing entry,
    // an extra child of the panel or a different order fails.
    std::vector<std::string> expected;
    for (const auto& key : content::placeableTemplateKeys()) {
        expected.push_back(key + "Template");
        EXPECT_TRUE(catalogue->contains(key)) << key;
        auto* spawn = fx.scene().find(key + "Template")->getComponent<TemplateSpawnPoint>();
        ASSERT_NE(spawn, nullptr) << key;
        // This compares pointers: the entry must refer to the catalogue's own prototype, not to an
        // equal copy.
        EXPECT_EQ(spawn->m_template.get(), catalogue->prototype(key));
        EXPECT_EQ(spawn->m_templateName->text, key);
    }
    EXPECT_EQ(entries, expected);

    // A drag from the entry to the middle of the view puts the template on the ground there.
    EventSystem& events = fx.engine->eventSystem();
    const auto entry = events.tapPoint(*fx.scene().find("RunnerPlayerTemplate"));
    ASSERT_TRUE(entry) << entry.error().message;
    const Vec2 middle = fx.screenSize * 0.5f;
    // Press, move and release get a frame each, so the drag is handled as a sequence of pointer
    // states and not as one jump.
    events.pointerDown(*entry);
    fx.frames(1);
    events.pointerMove(middle);
    fx.frames(1);
    events.pointerUp(middle);
    fx.frames(1);
    ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
    EXPECT_NEAR(roots("RunnerPlayer")[0]->transform().position().y, 0.0f, 1e-4f);
    // Checks the full distance from the origin, so x and z must come out right as well as the
    // height.
    EXPECT_NEAR(glm::length(roots("RunnerPlayer")[0]->transform().position()), 0.0f, 0.05f)
        << "the start view looks at the origin";
    EXPECT_EQ(platform::runtime_editor::EditorService::resolve(fx.scene())->activeObject(), roots("RunnerPlayer")[0]);
    EXPECT_TRUE(rowLabels().empty()) << "the kit, not the inventory, takes what the panel places";
}

// Over the authored screen: a template pulled up into the view and let go over the panel, the bars
// or the inventory's header is not placed (nothing hides behind them, there is nothing to undo);
// let go over the view it is.
TEST_F(EditorScreenTest, ATemplateLetGoOverThePanelOrTheBarsOverTheViewIsNotPlaced) {
    EventSystem& events = fx.engine->eventSystem();
    auto* kit = platform::runtime_editor::EditorService::resolve(fx.scene());
    const Vec2 middle = fx.screenSize * 0.5f;
    // An ASSERT inside this lambda leaves only the lambda. The failure is recorded, but the
    // calling test goes on to its own checks.
    auto dragHouseTo = [&](Vec2 to) {
        const auto entry = events.tapPoint(*fx.scene().find("HouseTemplate"));
        ASSERT_TRUE(entry) << entry.error().message;
        events.pointerDown(*entry);
        fx.frames(1);
        events.pointerMove(middle);  // through the view first: the house shows there meanwhile
        fx.frames(1);
        events.pointerMove(to);
        fx.frames(1);
        events.pointerUp(to);
        fx.frames(2);
    };
    // No pass may leave an object, an undo step or a selection behind, so each one starts from the
    // same state. In the first pass the drag ends on the entry it started from, after going
    // through the view.
    for (const char* over : {"HouseTemplate", "TreeTemplate", "TemplatesCaption", "CubeButton", "SceneName",
                             "UndoButton", "ObjectsHeader"}) {
        SCOPED_TRACE(over);
        // Where a tap on it lands; the caption takes no pointer itself, the drawer under it does.
        GameObject& widget = *fx.scene().find(over);
        Vec2 at = widget.getComponent<RectTransform>()->screenRect().center();
        if (std::string(over) != "TemplatesCaption") {
            const auto tap = events.tapPoint(widget);
            ASSERT_TRUE(tap) << tap.error().message;
            at = *tap;
        }
        // Makes sure a widget really covers the point. Over open view the house would be placed,
        // and the pass would say nothing about widgets.
        ASSERT_NE(events.widgetAt(at), nullptr);
        dragHouseTo(at);
        EXPECT_TRUE(roots("House").empty());
        EXPECT_FALSE(kit->undo().canUndo());
        EXPECT_EQ(kit->activeObject(), nullptr);
    }
    // The same drag ended over the view is the counter-check: it shows that the refusals above
    // come from where the pointer was let go, not from a drag that never works.
    dragHouseTo(middle);
    ASSERT_EQ(roots("House").size(), 1u);
    EXPECT_TRUE(kit->undo().canUndo());
    EXPECT_EQ(kit->activeObject(), roots("House")[0]);
}

TEST_F(EditorScreenTest, TheToolbarDrivesTheKitAndSavesTheLevelLocally) {
    auto* kit = platform::runtime_editor::EditorService::resolve(fx.scene());
    ASSERT_NE(kit, nullptr);
    auto* handles = fx.scene().findObjectOfType<platform::runtime_editor::TransformHandles>();
    ASSERT_NE(kit->sceneView(), nullptr);
    EXPECT_EQ(kit->sceneView()->sceneCamera(), Camera::main(fx.scene()));
    // Calls the button itself instead of sending a pointer to it, so neither its place on the
    // screen nor what covers it matters here.
    auto press = [&](const char* name) { fx.scene().find(name)->getComponent<Button>()->press(); };
    press("RotateButton");
    EXPECT_EQ(handles->mode(), platform::runtime_editor::HandleMode::Rotate);
    press("ScaleButton");
    EXPECT_EQ(handles->mode(), platform::runtime_editor::HandleMode::Scale);
    press("MoveButton");
    EXPECT_EQ(handles->mode(), platform::runtime_editor::HandleMode::Move);

    spawner().spawnerEvent("Cube");
    GameObject& cube = *roots("Cube")[0];
    fx.frames(1);
    auto button = [&](const char* name) { return fx.scene().find(name)->getComponent<Button>(); };
    // Spawning through the spawner neither selects the cube nor records an undo step, so all four
    // buttons stay off although the scene now holds an object.
    for (const char* name : {"UndoButton", "RedoButton", "FocusButton", "DeleteSelectionButton"})
        EXPECT_FALSE(button(name)->interactable) << name << " greyed: nothing to act on yet";
    kit->setActiveObject(&cube);
    // Has to be read before the move: the undo step is recorded afterwards from this old state and
    // the cube as it then stands.
    const auto before = platform::runtime_editor::TransformState::of(cube);
    cube.transform().setPosition({7, 1, 7});
    // setPosition does not go through the handles, so the test records the step itself. Undo must
    // then give back `before`, and redo the position (7, 1, 7).
    kit->undo().recordTransform(cube, before);
    fx.frames(1);  // the toolbar shows what can act now
    EXPECT_TRUE(button("UndoButton")->interactable);
    EXPECT_FALSE(button("RedoButton")->interactable);
    press("UndoButton");
    EXPECT_EQ(platform::runtime_editor::TransformState::of(cube), before);
    // RedoButton was off at the check above and the toolbar refreshes its buttons in a frame, so
    // one has to pass before the press can work.
    fx.frames(1);
    press("RedoButton");
    EXPECT_EQ(cube.transform().position(), Vec3(7, 1, 7));
    press("FocusButton");
    EXPECT_NEAR(glm::length(kit->sceneView()->scenePivot() - Vec3(7, 1, 7)), 0.0f, 1e-4f);

    // The ground's top is at y = 0 everywhere near the origin.
    auto hit = Physics::raycast(fx.scene(), Ray{Vec3(30, 10, -20), Vec3(0, -1, 0)});
    // The ray goes straight down from (30, 10, -20), well away from the cube at (7, 1, 7), so the
    // first thing it meets should be the ground, at y = 0.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject().name(), "Ground");
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-5f);

    // The space is dropped on the way to the file name: "my town" is saved as
    // mytown_CustomLevel.json, directly in the data folder and not among the downloaded levels.
    fx.scene().find("SceneName")->getComponent<InputField>()->type("my town");
    press("SaveLocalButton");
    EXPECT_TRUE(logged("level saved locally: mytown_CustomLevel.json"));
    auto text = engine::files::readFile(fx.dataDir / "mytown_CustomLevel.json");
    ASSERT_TRUE(text);
    auto doc = LevelData::readLevelDocument(*text);
    ASSERT_TRUE(doc);
    bool found = false;
    // 7 is exact in a float, so the comparison needs no tolerance. If the document held several
    // cubes, the last one would decide.
    for (const auto& o : doc->ObjectsInScene.objects)
        if (o.name == "Cube") found = o.transform.position.x == 7.0f && o.transform.position.z == 7.0f;
    EXPECT_TRUE(found);
    // A name that cannot name the file: the button is off while it stands, and the save itself
    // refuses it too.
    fx.scene().find("SceneName")->getComponent<InputField>()->type("a/b");
    press("SaveLocalButton");
    // Must be checked before the direct save() below, because that call logs this very text.
    EXPECT_FALSE(logged("not a usable scene name: a/b"));
    EXPECT_FALSE(fx.scene().find("SaveLocalButton")->getComponent<engine::Button>()->interactable);
    // Goes past the disabled button to reach the component's own check of the name.
    fx.scene().findObjectOfType<LocalLevelSave>()->save();
    EXPECT_TRUE(fx.capture.contains(LogLevel::Warning, "not a usable scene name: a/b"));
}

TEST_F(EditorScreenTest, TheWheelScrollsOverThePanelsAndZoomsTheViewElsewhere) {
    auto* view = platform::runtime_editor::EditorService::resolve(fx.scene())->sceneView();
    ASSERT_NE(view, nullptr);
    EventSystem& events = fx.engine->eventSystem();
    // One starting distance serves both checks, because the wheel over the panel must leave it
    // exactly unchanged.
    const float distance = view->distance();
    const auto panel = events.tapPoint(*fx.scene().find("TemplatesPanel"));
    ASSERT_TRUE(panel) << panel.error().message;
    events.wheel(*panel, Vec2(0, 2));
    fx.frames(1);
    EXPECT_EQ(view->distance(), distance) << "a wheel over a widget never zooms the scene behind it";
    events.wheel(fx.screenSize * 0.5f, Vec2(0, 2));
    fx.frames(1);
    // The same wheel step as over the panel must bring the camera more than a tenth closer, so a
    // tiny drift does not pass as a zoom.
    EXPECT_LT(view->distance(), distance * 0.9f) << "over the view it zooms in";
}

TEST_F(EditorScreenTest, TheInventoryHeaderFoldsTheListAndRowsAddedMeanwhileShowWhenItOpens) {
    GameObject& header = *fx.scene().find("ObjectsHeader");
    GameObject& list = *fx.scene().find("ObjectsList");
    auto chevron = [&] { return header.findChild("Chevron")->getComponent<UiImage>()->sprite->name; };
    ASSERT_TRUE(list.activeSelf()) << "the fixture opened it";
    EXPECT_EQ(chevron(), "ChevronDown");
    EXPECT_TRUE(fx.scene().find("ObjectsEmptyHint")) << "an empty list says what it lists";
    header.getComponent<Button>()->press();
    EXPECT_FALSE(list.activeSelf());
    EXPECT_EQ(chevron(), "ChevronRight");
    // The cube is spawned while the list is inactive. Its row must be added all the same, since
    // opening the list only shows what is already there.
    spawner().spawnerEvent("Cube");
    fx.frames(1);
    header.getComponent<Button>()->press();
    fx.frames(1);
    EXPECT_TRUE(list.activeSelf());
    EXPECT_EQ(rowLabels(), std::vector<std::string>{"Cube"});
    EXPECT_EQ(fx.scene().find("ObjectsEmptyHint"), nullptr) << "the hint goes once a row is there";
}

TEST_F(EditorScreenTest, TheToolbarsDeleteTakesTheSelectionAwayWithItsRowAndUndoBringsBothBack) {
    auto* kit = platform::runtime_editor::EditorService::resolve(fx.scene());
    // Takes a widget's name and hides the fixture's press(), which takes a row object. That is why
    // the row further down is pressed through RebuildTest::press.
    auto press = [&](const char* name) { fx.scene().find(name)->getComponent<Button>()->press(); };
    // Unlike rowLabels(), this leaves out inactive rows, so a row that is merely hidden after a
    // delete does not count as shown.
    auto shownRows = [&] {
        std::vector<std::string> out;
        for (GameObject* r : inventory().gameObject().children())
            if (r->activeSelf()) out.push_back(r->getComponentInChildren<Text>()->text);
        return out;
    };
    spawner().spawnerEvent("Cube");
    spawner().spawnerEvent("Sphere");
    GameObject& cube = *roots("Cube")[0];
    kit->setActiveObject(&cube);
    fx.frames(1);
    press("DeleteSelectionButton");
    fx.frames(1);
    EXPECT_TRUE(roots("Cube").empty());
    EXPECT_EQ(shownRows(), std::vector<std::string>{"Sphere"}) << "no row shown that deletes nothing";
    fx.frames(1);
    press("UndoButton");
    fx.frames(1);
    ASSERT_EQ(roots("Cube").size(), 1u);
    // Looked up afresh, because `cube` refers to the object from before the delete and need not be
    // valid any more.
    GameObject& back = *roots("Cube")[0];
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Cube", "Sphere"}));
    // The cube was spawned first, so undo must put it back at the front of the delete list, ahead
    // of the sphere, just as its row returns to first place.
    EXPECT_EQ(spawner().objsInScene.front().get(), &back) << "loading another level clears it too";
    // The row deletes the object brought back.
    RebuildTest::press(row(0));
    fx.frames(1);
    EXPECT_TRUE(roots("Cube").empty());
    EXPECT_EQ(shownRows(), std::vector<std::string>{"Sphere"});
}

TEST_F(EditorScreenTest, ThePrimitiveButtonsCallTheSpawnerWithTheirKind) {
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) {
        fx.scene().find(std::string(kind) + "Button")->getComponent<Button>()->press();
        // A new root is appended at the end, so the last root is the one this press made.
        EXPECT_EQ(fx.scene().rootObjects().back()->name(), kind);
    }
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}));
}

TEST_F(EditorScreenTest, EveryPrimitiveHasATemplateSoASavedOneComesBack) {
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) EXPECT_TRUE(catalogue->contains(kind));
    spawner().spawnerEvent("Capsule");
    // The spawner picks the direction from the origin itself, so the position is read back rather
    // than assumed.
    const Vec3 at = roots("Capsule")[0]->transform().position();
    writeLevel("prim", levelOf({entry("Capsule", at)}));
    EXPECT_TRUE(spawner().spawnLevel("prim"));
    settle();
    // The spawned capsule is on the delete list and goes when the level loads. The single one left
    // is the rebuilt one, and its position must have come through the document without any
    // rounding.
    ASSERT_EQ(roots("Capsule").size(), 1u);
    EXPECT_EQ(roots("Capsule")[0]->transform().position(), at);
    EXPECT_NE(roots("Capsule")[0]->getComponent<CapsuleCollider>(), nullptr);
}

}  // namespace

namespace {

TEST_F(EditorScreenTest, WhileTheSavePipelineHidesTheEditorTheViewIsDrawnAsAPlayerSeesIt) {
    auto* kit = platform::runtime_editor::EditorService::resolve(fx.scene());
    spawner().spawnerEvent("Cube");
    GameObject& cube = *roots("Cube")[0];
    // The untinted colour has to be read before the selection, or there would be nothing to
    // compare the hidden state with.
    const Vec4 own = cube.getComponent<MeshRenderer>()->color();
    kit->setActiveObject(&cube);
    fx.frames(1);
    // These preconditions give the checks after hiding their meaning: without a tint and handles
    // to begin with, their absence would prove nothing.
    ASSERT_NE(cube.getComponent<MeshRenderer>()->color(), own) << "tinted while selected";
    ASSERT_FALSE(fx.engine->overlay().items().empty()) << "with its handles";
    EXPECT_FALSE(fx.scene().renderSettings().multisampling) << "editing frames are drawn plain";

    GameObject& canvas = *fx.scene().find("Canvas");
    ASSERT_EQ(UIManager::_instance->UI_to_Hide.get(), &canvas) << "what the save controller hides";
    canvas.setActive(false);
    fx.frames(1);
    EXPECT_EQ(cube.getComponent<MeshRenderer>()->color(), own);
    EXPECT_TRUE(fx.engine->overlay().items().empty());
    EXPECT_TRUE(fx.scene().renderSettings().multisampling) << "the capture has smooth edges";

    // Nothing selects the cube again, so the returning tint and handles show that hiding the
    // canvas suspends the selection's display without dropping the selection.
    canvas.setActive(true);
    fx.frames(1);
    EXPECT_NE(cube.getComponent<MeshRenderer>()->color(), own);
    EXPECT_FALSE(fx.engine->overlay().items().empty());
    EXPECT_FALSE(fx.scene().renderSettings().multisampling);
}

}  // namespace
