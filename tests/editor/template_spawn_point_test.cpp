// The template panel's spawn point: a drag from the entry places the template under the pointer,
// on the surface there, as one undoable creation of the runtime editor kit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/components/template_spawn_point.h"
#include "level/serializer_manager.h"
#include "platform/engine.h"
#include "platform/engine/event_system.h"
#include "platform/engine/primitives.h"
#include "platform/runtime_editor.h"
#include "tests/support/renderer.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using platform::runtime_editor::EditorService;
using platform::runtime_editor::ExposeToEditor;
using platform::runtime_editor::ScenePointer;
using platform::runtime_editor::SceneView;

namespace {

// Size in pixels of the test renderer. Screen points in the tests are written against it with y
// counted up from the bottom edge, so y = 1000 lies near the top of the 1024 rows.
constexpr int kW = 576;
constexpr int kH = 1024;

// A template as the panel's are made: a root with the editor's exposure and a collider covering
// the whole (from the ground up, `height` tall), a shape as its child.
std::unique_ptr<GameObject> makeTemplate(const std::string& name, float height, bool exposed = true) {
    auto root = GameObject::create(name);
    if (exposed) root->addComponent<ExposeToEditor>();
    // The box is centred at half its height, so it stands on the root's own origin: a height of 3
    // gives y from 0 to 3. Setting the root on a surface therefore rests the whole template on it.
    auto& c = root->addComponent<BoxCollider>();
    c.center = Vec3(0, height / 2, 0);
    c.size = Vec3(1, height, 1);
    // The child only draws; the root holds the one collider. The same centre and height as the box
    // keep the drawn cube in line with what a ray hits.
    auto shape = GameObject::create("Shape");
    shape->addComponent<MeshFilter>().sharedMesh = primitiveMesh(PrimitiveType::Cube);
    shape->addComponent<MeshRenderer>();
    shape->transform().setLocalPosition(Vec3(0, height / 2, 0));
    shape->transform().setLocalScale(Vec3(1, height, 1));
    // The root takes ownership of the shape, and the caller owns the returned tree. start() gets
    // plain pointers to it, so a test keeps the template in a local variable while it drags.
    root->addChild(std::move(shape));
    return root;
}

// Fixture for one small editor screen. A test makes its templates, calls start() to build the
// screen and run a first frame, then drives the panel entries with pointer events and engine
// steps. Results are read back from the scene's roots, the kit's selection and undo records, and
// the captured log.
class TemplateSpawnPointTest : public ::testing::Test {
protected:
    // The remembered player is a static member, so it would carry over from one test to the next.
    // Clearing it lets a test start with no player placed.
    void SetUp() override { TemplateSpawnPoint::theplayerpassed.reset(); }

    // The screen: a tilted camera on the origin, light, touch, the kit, a ground collider at
    // y = 0, and one panel entry per template given.
    void start(std::vector<GameObject*> templates, bool withGl = false) {
        auto made = testsupport::testRenderer(withGl, kW, kH);
        if (!made) GTEST_SKIP() << "no headless OpenGL: " << made.error().message;
        std::unique_ptr<Renderer> renderer = std::move(made).value();
        // The templates are captured by value because the builder outlives this call's arguments
        // inside the registry. Its entries are stored in the fixture through `this`.
        screens.add("edit", [this, templates](Scene& s) {
            GameObject& cam = s.createObject("Main Camera");
            cam.setTag("MainCamera");
            cam.transform().setEulerAngles(Vec3(30, 0, 0));
            // At a pitch of 30 degrees the view drops 6 units over 6 / tan(30) = 10.392 units of
            // depth.
            cam.transform().setPosition(Vec3(0, 6, -10.392f));  // looks at the origin
            cam.addComponent<Camera>();
            s.createObject("Directional Light").addComponent<Light>();
            s.createObject("TouchInput").addComponent<platform::touch::TouchInput>();
            s.createObject("Tap To Select").addComponent<platform::touch::SelectByFinger>();
            GameObject& kit = s.createObject("RuntimeEditor");
            kit.addComponent<SceneView>();
            kit.addComponent<EditorService>();
            kit.addComponent<platform::runtime_editor::TransformHandles>();
            auto& ground = s.createObject("Ground").addComponent<BoxCollider>();
            // A slab one unit thick centred at -0.5 has its top face at y = 0, the height that
            // groundUnder() solves for. Change one and the other has to follow.
            ground.center = Vec3(0, -0.5f, 0);
            ground.size = Vec3(200, 1, 200);
            GameObject& canvas = s.createObject("Canvas");
            canvas.addComponent<Canvas>();
            float left = 10;
            for (GameObject* t : templates) {
                // A null template is allowed and gives an entry called "EmptyEntry", which the
                // test without a template depends on.
                GameObject& entry = s.createObject((t ? t->name() : std::string("Empty")) + "Entry", &canvas);
                // A row along the bottom edge, 100 x 100 each.
                entry.addComponent<RectTransform>().place(Vec2(0, 0), Vec2(0, 0), Vec2(100, 100), Vec2(left, 10));
                // 110 leaves a gap of 10 between entries: the first spans x from 10 to 110, the
                // second from 120 to 220.
                left += 110;
                auto& image = entry.addComponent<UiImage>();
                image.color = kAuthored;
                GameObject& label = s.createObject("Name", &entry);
                label.addComponent<RectTransform>();
                auto& spawn = entry.addComponent<TemplateSpawnPoint>();
                spawn.m_template = Handle<GameObject>(t);
                spawn.m_preview = Handle<UiImage>(&image);
                spawn.m_templateName = Handle<Text>(&label.addComponent<Text>());
                // Pushed in the order of the templates, so entries[i] belongs to templates[i] and
                // the tests can pick an entry by that index.
                entries.push_back(Handle<TemplateSpawnPoint>(&spawn));
            }
        });
        EngineConfig cfg;
        cfg.dataDir = dir.path();
        engine = std::make_unique<Engine>(log, screens, cfg, std::make_unique<ManualClock>(), std::move(renderer));
        engine->loadScreenNow("edit");
        // One frame runs before the test goes on, so the label and preview can be checked straight
        // after start().
        engine->step();
    }
    void TearDown() override {
        // The engine was given the fixture's log, screens and data directory, so it is destroyed
        // here while they still exist.
        engine.reset();
    }
    Scene& scene() { return *engine->activeScene(); }
    Camera& camera() { return *Camera::main(scene()); }
    EditorService& editor() { return *EditorService::resolve(scene()); }
    Vec2 screenOf(Vec3 world) { return Vec2(camera().worldToScreenPoint(world)); }
    EventSystem& events() { return engine->eventSystem(); }
    // Presses an entry as the mouse does.
    void pressEntry(size_t entry) {
        // The press point comes from the event system instead of fixed pixels, so the tests keep
        // working if the row of entries is laid out differently.
        auto at = events().tapPoint(entries.at(entry)->gameObject());
        ASSERT_TRUE(at) << at.error().message;
        events().pointerDown(*at);
    }
    // Presses the entry, moves the pointer over the view to `to` in a few frames, releases there.
    void dragFrom(size_t entry, Vec2 to, std::vector<Vec2> via = {}) {
        pressEntry(entry);
        engine->step();
        // `via` is the function's own copy, so the target can be appended as the last waypoint.
        // With no waypoints the pointer jumps from the entry to `to` in one move.
        via.push_back(to);
        for (Vec2 p : via) {
            events().pointerMove(p);
            // A frame after each move lets the drag handle that position before the next one
            // replaces it.
            engine->step();
        }
        events().pointerUp(to);
        // The release gets its own frame too, so callers see the outcome of the drop and not the
        // last state of the drag.
        engine->step();
    }
    // Keeps the order of the scene's root list. The runner test relies on this when it takes index
    // 1 for the object placed second.
    std::vector<GameObject*> roots(const std::string& name) {
        std::vector<GameObject*> out;
        for (GameObject* g : scene().rootObjects())
            if (g->name() == name) out.push_back(g);
        return out;
    }
    // Where the pointer's ray meets the ground.
    Vec3 groundUnder(Vec2 p) {
        const Ray r = camera().screenPointToRay(p);
        // Solves origin.y + t * direction.y = 0 for t. For the centre of the start view that is -6
        // / -0.5 = 12 units along the ray, which ends at the origin. The ray has to point down: a
        // level one would divide by zero.
        return r.pointAt(-r.origin.y / r.direction.y);
    }

    // A grey distinct from the white an entry takes when it shows a rendered preview, so a test
    // can tell whether the entry touched the authored colour.
    static constexpr Vec4 kAuthored{0.3f, 0.3f, 0.3f, 1};
    Log log{false};
    // Built from `log`, so it has to be declared after it: members are constructed in the order
    // they are declared.
    LogCapture capture{log};
    ScreenRegistry screens;
    testsupport::TempDir dir{"spawn-point"};
    std::unique_ptr<Engine> engine;
    std::vector<Handle<TemplateSpawnPoint>> entries;
};

TEST_F(TemplateSpawnPointTest, ADragPlacesAnInstanceNamedLikeTheTemplateOnTheGroundUnderThePointer) {
    auto tree = makeTemplate("Tree", 3);
    tree->setActive(false);  // templates are kept switched off; the instance still ends up on
    start({tree.get()});
    EXPECT_EQ(entries[0]->m_templateName->text, "Tree");
    EXPECT_EQ(entries[0]->m_preview->sprite, nullptr) << "no renderer, no picture: the authored one stays";
    EXPECT_EQ(entries[0]->m_preview->color, kAuthored);

    const Vec2 drop(300, 420);
    // The earlier waypoint is a different spot on the view, so the instance has to follow the
    // pointer and not stay where it first appeared.
    dragFrom(0, drop, {Vec2(200, 600)});
    ASSERT_EQ(roots("Tree").size(), 1u);
    GameObject& placed = *roots("Tree")[0];
    EXPECT_NEAR(glm::length(placed.transform().position() - groundUnder(drop)), 0.0f, 1e-3f);
    EXPECT_TRUE(placed.activeSelf());
    EXPECT_FALSE(tree->activeSelf()) << "the template gets its own state back";
    EXPECT_EQ(editor().activeObject(), &placed);
    EXPECT_FALSE(entries[0]->m_templateInstance) << "none outside a drag";
    // Kept in one variable because the two iterators below must come from the same list. Only the
    // last three messages are compared, which leaves out whatever start() logged. The odd
    // spellings are part of the expected text and must match what the component logs.
    const auto texts = capture.texts();
    const std::vector<std::string> expected{"kilo instantiaeTree", "kilo begindragTree", "kilo enddrgaTree"};
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()), expected);
    bool written = false;
    // Builds the level as a save would and looks for the placed object by name, so the check
    // covers the saved data and not just the scene.
    for (const auto& o : SerializerManager::BuildLevel(scene()).ObjectsInScene.objects) written |= o.name == "Tree";
    EXPECT_TRUE(written) << "a save writes the template's key";
}

TEST_F(TemplateSpawnPointTest, OverAnObjectItLandsOnItsSurfaceAndNeverOnItself) {
    auto crate = makeTemplate("Crate", 1);
    start({crate.get()});
    // A tall block where the pointer ends; the crate's own collider is under the pointer too
    // after every move, and must be passed over.
    GameObject& block = scene().createObject("Block");
    auto& c = block.addComponent<BoxCollider>();
    // Spans y from 0 to 2, so the top face is at 2. A crate of height 1 standing there reaches up
    // to 3, the height a hit on its own collider would give.
    c.center = Vec3(0, 1, 0);
    c.size = Vec3(2, 2, 2);
    const Vec2 top = screenOf(Vec3(0, 2, 0));
    // The waypoints lie 3 and 1 pixels from the target, so the crate already stands under the
    // pointer when the final move is handled.
    dragFrom(0, top, {top + Vec2(0, 3), top + Vec2(0, 1)});
    ASSERT_EQ(roots("Crate").size(), 1u);
    const Vec3 p = roots("Crate")[0]->transform().position();
    EXPECT_NEAR(p.y, 2.0f, 1e-4f) << "on the block, not on its own top at 3";
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
}

TEST_F(TemplateSpawnPointTest, TheScaleFactorsMultiplyTheInstancesOwnScale) {
    auto rock = makeTemplate("Rock", 1);
    rock->transform().setLocalScale(Vec3(1, 0.5f, 1));
    start({rock.get()});
    // Set after start(), so the factors must be read during the drag and not kept from when the
    // entry was set up. Per axis: 1 * 2 = 2, 0.5 * 2 = 1, 1 * 3 = 3.
    entries[0]->m_templateScale = Vec3(2, 2, 3);
    dragFrom(0, Vec2(288, 400));
    ASSERT_EQ(roots("Rock").size(), 1u);
    EXPECT_EQ(roots("Rock")[0]->transform().localScale(), Vec3(2, 1, 3));
}

TEST_F(TemplateSpawnPointTest, TheDragPlaneIsTheGroundUnlessTheCameraLooksLevel) {
    auto t = makeTemplate("T", 1);
    start({t.get()});
    TemplateSpawnPoint& spawn = *entries[0];
    const Vec3 pivot(1, 0, 2);
    struct Case {
        float pitch;
        Vec3 normal;
    };
    // The pitches bracket the switch: at 1.5 degrees the plane is still the ground, at 0.5 it is
    // already the vertical one. The exact limit between them is not pinned down.
    for (const Case& k : {Case{30, kUp}, Case{1.5f, kUp}, Case{0.5f, kForward}, Case{0, kForward}}) {
        SCOPED_TRACE(k.pitch);
        camera().transform().setEulerAngles(Vec3(k.pitch, 0, 0));
        const Plane plane = spawn.GetDragPlane(camera(), ScenePointer{}, pivot);
        EXPECT_NEAR(glm::length(plane.normal - k.normal), 0.0f, 1e-4f);
        // A point p lies on the plane when dot(normal, p) + distance is 0. For the forward normal
        // and this pivot at z = 2 the distance is -2.
        EXPECT_NEAR(glm::dot(plane.normal, pivot) + plane.distance, 0.0f, 1e-5f) << "through the pivot";
    }
    // Level, the instance follows the pointer in the vertical plane through the pivot.
    camera().transform().setPosition(Vec3(1, 1, -8));
    camera().transform().setEulerAngles(Vec3(0, 0, 0));
    // GetPointOnDragPlane() takes no plane argument and reads this member, so the test fills it in
    // by hand where no drag is running.
    spawn.m_dragPlane = spawn.GetDragPlane(camera(), ScenePointer{}, pivot);
    Vec3 point(0);
    // Starts as a half turn, not the identity, so the check below proves that the call writes the
    // rotation.
    Quat rotation(0, 1, 0, 0);
    ASSERT_TRUE(spawn.GetPointOnDragPlane(camera(), ScenePointer{Vec2(400, 700)}, point, rotation));
    EXPECT_NEAR(point.z, 2.0f, 1e-4f);
    EXPECT_EQ(rotation, Quat(1, 0, 0, 0));
    // The camera stands at z = -8 and looks towards +z, so a plane at z = -20 can only be met
    // backwards along the ray.
    spawn.m_dragPlane = Plane::through(kForward, Vec3(0, 0, -20));
    EXPECT_FALSE(spawn.GetPointOnDragPlane(camera(), ScenePointer{Vec2(400, 700)}, point, rotation))
        << "a plane behind the camera is not met";
    // The failed call resets the point to zero. The result of the earlier hit, at z = 2, must not
    // remain in it.
    EXPECT_EQ(point, Vec3(0));
}

TEST_F(TemplateSpawnPointTest, APointerAboveTheHorizonStartsTheInstanceAtTheOriginUntilItMeetsThePlane) {
    auto t = makeTemplate("Lamp", 1);
    start({t.get()});
    camera().transform().setEulerAngles(Vec3(15, 0, 0));  // the upper part of the view is sky
    // The drag is played step by step instead of with dragFrom(), because the position has to be
    // read while the button is still down.
    pressEntry(0);
    engine->step();
    events().pointerMove(Vec2(288, 1000));  // the sky: the ray meets no ground
    engine->step();
    ASSERT_EQ(roots("Lamp").size(), 1u);
    GameObject& lamp = *roots("Lamp")[0];
    EXPECT_EQ(lamp.transform().position(), Vec3(0));
    events().pointerMove(Vec2(288, 300));
    engine->step();
    // groundUnder() uses the camera as it is now, with its new pitch of 15 degrees, so the
    // expected point matches the view the drag ran in.
    EXPECT_NEAR(glm::length(lamp.transform().position() - groundUnder(Vec2(288, 300))), 0.0f, 1e-3f);
    events().pointerUp(Vec2(288, 300));
    engine->step();
}

TEST_F(TemplateSpawnPointTest, EveryRunnerPlayerPlacedIsRememberedAndOthersLeaveItAlone) {
    auto player = makeTemplate("RunnerPlayer", 2);
    auto house = makeTemplate("House", 2);
    start({player.get(), house.get()});
    dragFrom(0, Vec2(200, 400));
    ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
    EXPECT_EQ(TemplateSpawnPoint::theplayerpassed.get(), roots("RunnerPlayer")[0]);
    EXPECT_TRUE(capture.contains("pass begindragRunnerPlayer"));
    dragFrom(1, Vec2(350, 400));
    // The house was placed after the runner, yet the remembered object is still the runner.
    EXPECT_EQ(TemplateSpawnPoint::theplayerpassed.get(), roots("RunnerPlayer")[0]);
    dragFrom(0, Vec2(300, 300));
    ASSERT_EQ(roots("RunnerPlayer").size(), 2u);
    EXPECT_EQ(TemplateSpawnPoint::theplayerpassed.get(), roots("RunnerPlayer")[1]) << "the second replaces the first";
    EXPECT_EQ(capture.count("pass begindragRunnerPlayer"), 2u);
}

TEST_F(TemplateSpawnPointTest, UndoingThePlacementRemovesTheObjectAndRedoPutsItBack) {
    auto t = makeTemplate("Fence", 1, false);  // no exposure on the template: the instance gets one
    start({t.get()});
    dragFrom(0, Vec2(288, 400));
    ASSERT_EQ(roots("Fence").size(), 1u);
    // Copied by value, since undo takes the object out of the scene and a reference into it could
    // not be relied on afterwards.
    const Vec3 at = roots("Fence")[0]->transform().position();
    EXPECT_NE(roots("Fence")[0]->getComponent<ExposeToEditor>(), nullptr);
    ASSERT_TRUE(editor().undo().undo());
    engine->step();
    EXPECT_TRUE(roots("Fence").empty());
    EXPECT_EQ(editor().activeObject(), nullptr);
    ASSERT_TRUE(editor().undo().redo());
    // Removal is checked after a frame, but redo is checked at once: the object, its position and
    // the selection are back when the call returns.
    ASSERT_EQ(roots("Fence").size(), 1u);
    EXPECT_EQ(roots("Fence")[0]->transform().position(), at);
    EXPECT_EQ(editor().activeObject(), roots("Fence")[0]);
}

// A release over a widget is no drop into the view, wherever the drag went before: the instance
// goes, the kit records nothing and keeps its selection, and the runner remembered before the drag
// is remembered still. A release over the open view places as ever.
TEST_F(TemplateSpawnPointTest, ADragReleasedOverAWidgetPlacesNothingAndOneOverTheViewPlaces) {
    auto player = makeTemplate("RunnerPlayer", 2);
    auto house = makeTemplate("House", 2);
    start({player.get(), house.get()});
    // A bar across the top of the screen, over the view.
    GameObject& bar = scene().createObject("TopBar", scene().find("Canvas"));
    // Anchored to the top edge and 80 high, the bar covers y from 944 to 1024. The release at y =
    // 1000 is on it, and the later one at 934 is ten pixels below it.
    bar.addComponent<RectTransform>().place(Vec2(0.5f, 1), Vec2(0.5f, 1), Vec2(kW, 80), Vec2(0, 0));
    bar.addComponent<UiImage>();
    // A successful drop comes first, so there is a remembered runner, a selection and an undo
    // count that the cancelled drags below could disturb.
    dragFrom(0, Vec2(200, 400));
    ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
    GameObject* placed = roots("RunnerPlayer")[0];
    ASSERT_EQ(TemplateSpawnPoint::theplayerpassed.get(), placed);
    const size_t records = editor().undo().undoCount();

    struct Case {
        const char* what;
        size_t entry;
        std::vector<Vec2> via;
        Vec2 release;
    };
    // Taken from the event system, so these releases land on the entries themselves, the first on
    // the very one the drag began from.
    const Vec2 ownEntry = *events().tapPoint(entries[0]->gameObject());
    const Vec2 otherEntry = *events().tapPoint(entries[1]->gameObject());
    const Vec2 onTheBar(288, 1000);
    const std::vector<Case> cases = {
        {"a runner back onto its own entry, through the view", 0, {Vec2(300, 500), Vec2(250, 300)}, ownEntry},
        {"a house onto the next entry", 1, {Vec2(400, 400)}, otherEntry},
        {"a runner onto the bar over the view", 0, {Vec2(288, 600), Vec2(288, 900)}, onTheBar},
        {"a house onto the bar, straight from the entry", 1, {}, onTheBar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first and third cases expect the same message, so without clearing, the earlier one
        // would satisfy the later check.
        capture.clear();
        dragFrom(c.entry, c.release, c.via);
        // One more frame, so that a discarded instance has left the scene before the roots are
        // counted.
        engine->step();
        EXPECT_EQ(roots("RunnerPlayer").size(), 1u);
        EXPECT_TRUE(roots("House").empty());
        EXPECT_EQ(editor().undo().undoCount(), records) << "no undo record";
        EXPECT_EQ(editor().activeObject(), placed) << "the selection stays";
        EXPECT_EQ(TemplateSpawnPoint::theplayerpassed.get(), placed) << "the runner placed before is the one to play";
        EXPECT_FALSE(entries[c.entry]->m_templateInstance);
        // A completed placement logs this text at its end, so its absence shows that the drag was
        // dropped and not finished.
        EXPECT_FALSE(capture.containsSubstring("kilo enddrga"));
        const std::string name = c.entry == 0 ? "RunnerPlayer" : "House";
        EXPECT_TRUE(capture.contains("drop over the interface placed nothing: " + name));
    }
    // Over the view, just under the bar: placed, recorded and selected.
    const Vec2 underTheBar(288, 1024 - 90);
    // This drag crosses the bar and comes back down to the view. Having been over a widget does
    // not cancel it; the release point decides.
    dragFrom(1, underTheBar, {Vec2(288, 1000)});
    ASSERT_EQ(roots("House").size(), 1u);
    // Exactly one record more than before the four cancelled drags, so none of them was added
    // late.
    EXPECT_EQ(editor().undo().undoCount(), records + 1);
    EXPECT_EQ(editor().activeObject(), roots("House")[0]);
}

TEST_F(TemplateSpawnPointTest, WithoutATemplateTheEntryWarnsAndDragsDoNothing) {
    start({nullptr});
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "m_template is not set"));
    // Without a template there is no name to look for, so the number of roots shows whether the
    // drag created anything.
    const size_t before = scene().rootCount();
    dragFrom(0, Vec2(288, 400));
    EXPECT_EQ(scene().rootCount(), before);
    EXPECT_EQ(entries[0]->m_preview->sprite, nullptr);
}

TEST_F(TemplateSpawnPointTest, WithARendererTheEntryShowsThePreviewInWhiteAndLetsItGoWhenDestroyed) {
    auto t = makeTemplate("Ramp", 1);
    start({t.get()}, true);
    TemplateSpawnPoint& spawn = *entries[0];
    ASSERT_NE(spawn.m_texture, nullptr);
    ASSERT_NE(spawn.m_preview->sprite, nullptr);
    // The same picture object is compared by pointer, not by its pixels.
    EXPECT_EQ(spawn.m_preview->sprite->texture, spawn.m_texture);
    EXPECT_EQ(spawn.m_preview->color, Vec4(1, 1, 1, 1));
    // A weak pointer, so the test itself does not keep the picture alive. Once the entry is gone,
    // something else must be holding it for the check below to pass.
    const std::weak_ptr<const Image> picture = spawn.m_texture;
    scene().destroy(spawn.gameObject());
    // The destruction gets a frame to take effect. From here on `spawn` must not be used, which is
    // why the checks go through `picture`.
    engine->step();
    EXPECT_FALSE(picture.expired()) << "the kit's cache keeps the picture for later entries";
    // Pointer equality again: asking for the template's preview returns the cached picture itself
    // and not a newly rendered copy.
    EXPECT_EQ(editor().previewSnapshot(*t), picture.lock());
}

}  // namespace
