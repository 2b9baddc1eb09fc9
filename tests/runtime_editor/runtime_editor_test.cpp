// The runtime editor kit on a 576 x 1024 screen under the manual clock: one selection with touch,
// undo and redo, the transform handles, the scene view and preview snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/engine/pointer_router.h"
#include "platform/engine/primitives.h"
#include "platform/runtime_editor.h"
#include "platform/touch.h"
#include "tests/support/renderer.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using namespace platform::runtime_editor;
using platform::touch::SelectByFinger;

namespace {

constexpr int kW = 576;
constexpr int kH = 1024;

// Something with state of its own, to see that a redo brings components back as they were.
struct Label : Component {
    std::string text;
};

// Each test calls start() first, which builds a screen, an engine and a pointer router. It then
// acts as a user would, through tap(), drag() and press(), and reads the result from the scene and
// the kit's components. Input takes effect as frames are stepped, so the helpers set some input
// and then call frames().
class RuntimeEditorTest : public ::testing::Test {
protected:
    // Builds the screen; a GL renderer when asked and available (else the test is skipped).
    void start(bool withGl = false) {
        auto made = testsupport::testRenderer(withGl, kW, kH);
        if (!made) GTEST_SKIP() << "no headless OpenGL: " << made.error().message;
        std::unique_ptr<Renderer> renderer = std::move(made).value();
        // The builder runs when loadScreenNow() asks for "edit" below, so it has to be registered
        // before that call.
        screens.add("edit", [](Scene& s) {
            GameObject& cam = s.createObject("Main Camera");
            cam.setTag("MainCamera");
            const Quat view = quatFromEuler(Vec3(30, 30, 0));
            cam.transform().setRotation(view);
            // The camera stands 12 units back along its own line of sight, so whatever the
            // rotation, it looks straight at the origin. The scene view test relies on this when
            // it expects the pivot there.
            cam.transform().setPosition(-(view * kForward) * 12.0f);
            cam.addComponent<Camera>();
            s.createObject("Directional Light").addComponent<Light>();
            s.createObject("TouchInput").addComponent<platform::touch::TouchInput>();
            s.createObject("Tap To Select").addComponent<SelectByFinger>();
            GameObject& kit = s.createObject("RuntimeEditor");
            kit.addComponent<SceneView>();
            kit.addComponent<EditorService>();
            kit.addComponent<TransformHandles>();
            auto& ground = s.createObject("Ground").addComponent<BoxCollider>();
            // A centre at -0.5 and a height of 1 put the top of the ground at y = 0, the plane
            // that the boxes stand on and the ray tests use. The object gets neither
            // ExposeToEditor nor Selectable, so a tap on it selects nothing.
            ground.center = Vec3(0, -0.5f, 0);
            ground.size = Vec3(200, 1, 200);
        });
        EngineConfig cfg;
        cfg.dataDir = dir.path();
        engine = std::make_unique<Engine>(log, screens, cfg, std::make_unique<ManualClock>(), std::move(renderer));
        engine->loadScreenNow("edit");
        router = std::make_unique<PointerRouter>(*engine);
        // One frame runs before the test body, so tests meet a screen that has already been
        // stepped once.
        frames(1);
    }
    void TearDown() override {
        // The router was built on the engine, so it goes first.
        router.reset();
        engine.reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->step();
    }
    // The scene is asked for anew on each call, and the accessors below go through it. They
    // dereference what they find, so they can be used only after start() has built the screen.
    Scene& scene() { return *engine->activeScene(); }
    EditorService& editor() { return *EditorService::resolve(scene()); }
    TransformHandles& handles() { return *scene().findObjectOfType<TransformHandles>(); }
    SceneView& view() { return *scene().findObjectOfType<SceneView>(); }
    Camera& camera() { return *Camera::main(scene()); }

    // An exposed cube standing on the ground (its centre half a unit up).
    GameObject& box(Vec3 at, const std::string& name = "Box") {
        GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
        g.setName(name);
        g.transform().setPosition(at);
        // This component is what lets a tap select the box even when it has no Selectable.
        g.addComponent<ExposeToEditor>();
        return g;
    }
    // The conversion to Vec2 drops the depth and leaves the pixel position that the router takes.
    Vec2 screenOf(Vec3 world) { return Vec2(camera().worldToScreenPoint(world)); }
    // Press and release fall in separate frames at the same point, so the kit gets to see the
    // button down before it goes up.
    void tap(Vec2 p) {
        router->press(p);
        frames(1);
        router->release(p);
        frames(1);
    }
    // A pointer drag in four frames, as a hand would make it; keys held throughout.
    void drag(Vec2 from, Vec2 to, int button = 0) {
        router->press(from, button);
        frames(1);
        // The stop halfway makes the move arrive in two parts: a drag from x = 300 to 400 passes
        // through 350. Code that adds up movement per frame is exercised as well as code that
        // looks at the end points.
        router->moveTo(from + (to - from) * 0.5f);
        frames(1);
        router->moveTo(to);
        frames(1);
        router->release(to);
        frames(1);
    }
    // The amount is in the part's own measure: units for a move, degrees for a rotation, a factor
    // for a scale. Left Control is held from before the press until after the release when
    // snapping is wanted.
    void handleDrag(HandlePart part, float amount, bool snap = true) {
        frames(1);  // the handles of the current selection are drawn
        const auto from = handles().grabPoint(part);
        // Both points are worked out before the press, because the handles move along with the
        // object once the drag has begun.
        const auto to = handles().dragPointFor(part, amount);
        ASSERT_TRUE(from && to) << handlePartName(part);
        engine->input().setKey(Key::LeftControl, snap);
        drag(*from, *to);
        engine->input().setKey(Key::LeftControl, false);
    }
    // Held keys go down before the main key and come up after it, so the frame that sees the main
    // key sees the modifiers too. The second frame lets the kit see everything released before the
    // next press.
    void press(Key k, std::initializer_list<Key> held = {}) {
        for (Key h : held) engine->input().setKey(h, true);
        engine->input().setKey(k, true);
        frames(1);
        engine->input().setKey(k, false);
        for (Key h : held) engine->input().setKey(h, false);
        frames(1);
    }

    // Members are destroyed in reverse order, so the log, the registry and the temporary directory
    // outlive the engine that was given them.
    Log log{false};
    ScreenRegistry screens;
    testsupport::TempDir dir{"editor-kit"};
    std::unique_ptr<Engine> engine;
    std::unique_ptr<PointerRouter> router;
};

TEST_F(RuntimeEditorTest, TapSelectAndTheKitShareOneSelectionAndTellEveryChange) {
    start();
    GameObject& a = box({-2, 0.5f, 0}, "A");
    GameObject& b = box({2, 0.5f, 0}, "B");
    // Only B gets a Selectable. A shows that the kit can select without one, B that the touch side
    // is kept in step when the kit makes the selection.
    b.addComponent<platform::touch::Selectable>();
    std::vector<std::string> told;
    editor().selectionChanged.addListener([&](GameObject* g) { told.push_back(g ? g->name() : "none"); });
    auto* tapSelect = scene().findObjectOfType<SelectByFinger>();

    tap(screenOf(a.transform().position()));  // exposed, without Selectable: the kit selects it
    EXPECT_EQ(editor().activeObject(), &a);
    EXPECT_EQ(tapSelect->selectedObject(), &a);
    editor().setActiveObject(&b);
    EXPECT_EQ(tapSelect->selectedObject(), &b);
    EXPECT_TRUE(b.getComponent<platform::touch::Selectable>()->isSelected()) << "touch sees the kit's selection";
    tap(screenOf(Vec3(0, 0, -3)));  // the ground: nothing to select
    EXPECT_EQ(editor().activeObject(), nullptr);
    EXPECT_FALSE(b.getComponent<platform::touch::Selectable>()->isSelected());
    // The exact list also shows that going straight from A to B is told once, as "B", with no
    // "none" in between and no change told twice.
    EXPECT_EQ(told, (std::vector<std::string>{"A", "B", "none"}));
}

TEST_F(RuntimeEditorTest, UndoOfACreationRemovesItAndRedoBringsItBackAsItWasForLaterRecordsToo) {
    start();
    GameObject& made = box({1, 0.5f, 2});
    made.transform().setLocalScale(Vec3(2, 1, 1));
    made.transform().setEulerAngles(Vec3(0, 30, 0));
    made.addComponent<Label>().text = "kept";
    GameObject& child = scene().adopt(createPrimitive(PrimitiveType::Sphere), &made);
    child.setName("Knob");
    UndoStack& undo = editor().undo();
    // Creation and selection are put between beginRecord() and endRecord() so that they form one
    // step. Together with the move below, that makes the two steps counted later.
    undo.beginRecord();
    undo.registerCreatedObjects({made.getComponent<ExposeToEditor>()});
    editor().setActiveObject(&made);
    undo.endRecord();
    const TransformState placed = TransformState::of(made);
    // A later step on the same object.
    made.transform().setPosition(Vec3(4, 0.5f, 2));
    // The caller passes the state from before the change; the state after it is the one the object
    // has now. So the object must be moved first and the old state captured before that.
    undo.recordTransform(made, placed);
    const TransformState moved = TransformState::of(made);
    ASSERT_EQ(undo.undoCount(), 2u);

    ASSERT_TRUE(undo.undo());
    // Steps come off newest first: the first undo takes the move back, the second removes the
    // object. The reference made must not be used after this, which is why the test finds the
    // object again by name.
    ASSERT_TRUE(undo.undo());
    frames(1);
    EXPECT_EQ(scene().find("Box"), nullptr) << "the undone creation is gone from the screen";
    EXPECT_EQ(editor().activeObject(), nullptr);
    EXPECT_FALSE(undo.undo()) << "nothing left to undo";

    ASSERT_TRUE(undo.redo());
    frames(1);
    GameObject* back = scene().find("Box");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TransformState::of(*back), placed);
    ASSERT_NE(back->getComponent<Label>(), nullptr);
    EXPECT_EQ(back->getComponent<Label>()->text, "kept");
    ASSERT_EQ(back->childCount(), 1u);
    EXPECT_EQ(back->child(0).name(), "Knob");
    EXPECT_EQ(editor().activeObject(), back) << "the record's selection comes back with it";
    // This record was made on the first object, before it was removed. It has to find its way to
    // the restored one for the position to become (4, 0.5, 2) again.
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(TransformState::of(*back), moved) << "the later record acts on the object brought back";

    // Going back to the placed state leaves one step to redo, which the next lines need: a record
    // without a change must keep it, and a real one must drop it.
    ASSERT_TRUE(undo.undo());
    undo.recordTransform(*back, TransformState::of(*back));  // no change: no record
    EXPECT_TRUE(undo.canRedo());
    back->transform().setPosition(Vec3(0, 3, 0));
    undo.recordTransform(*back, placed);
    EXPECT_FALSE(undo.canRedo()) << "a new record drops what could be redone";
}

TEST_F(RuntimeEditorTest, DeletingTheSelectionIsOneStepThatUndoBringsBackAndListsCanFollow) {
    start();
    GameObject& g = box({1, 0.5f, 2});
    g.addComponent<Label>().text = "kept";
    g.addComponent<platform::touch::Selectable>();
    g.addComponent<platform::touch::RendererSelectedColor>();
    // The colour is read before anything is selected, because RendererSelectedColor changes it
    // during selection.
    const Vec4 own = g.getComponent<MeshRenderer>()->color();
    // A list of objects that follows the kit, as the editor's inventory does.
    Handle<GameObject> listed(&g);
    std::vector<std::string> told;
    editor().objectRemoved.addListener([&](GameObject& gone) {
        told.push_back("removed " + gone.name());
        EXPECT_EQ(Handle<GameObject>(&gone), listed) << "told while it is still there";
    });
    editor().objectRestored.addListener([&](GameObject& back, const Handle<GameObject>& removed) {
        told.push_back("restored " + back.name());
        // The restored object is told together with the handle of the one that was removed. A list
        // swaps its entry when the two match; without the swap it would keep a handle to an object
        // that is gone.
        if (removed == listed) listed = Handle<GameObject>(&back);
    });
    // A refused deletion also leaves no record, as the count of one after the real deletion shows.
    EXPECT_FALSE(editor().deleteSelection()) << "nothing selected";
    editor().setActiveObject(&g);
    // The frame lets the tint appear before the deletion, so the object is removed while it wears
    // the wrong colour. That gives the check on its own colour below something to catch.
    frames(1);
    ASSERT_TRUE(editor().deleteSelection());
    frames(1);
    EXPECT_EQ(scene().find("Box"), nullptr);
    EXPECT_EQ(editor().activeObject(), nullptr);
    EXPECT_EQ(editor().undo().undoCount(), 1u);

    ASSERT_TRUE(editor().undo().undo());
    frames(1);
    GameObject* back = scene().find("Box");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(listed.get(), back) << "the list holds the object brought back";
    EXPECT_EQ(back->transform().position(), Vec3(1, 0.5f, 2));
    EXPECT_EQ(back->getComponent<Label>()->text, "kept");
    EXPECT_EQ(editor().activeObject(), back) << "the selection comes back with it";
    frames(1);
    // Clearing the selection takes the tint off, so what remains is the colour that was stored for
    // the object.
    editor().setActiveObject(nullptr);
    EXPECT_EQ(back->getComponent<MeshRenderer>()->color(), own) << "its own colours, not the tint, were kept";
    ASSERT_TRUE(editor().undo().redo());
    frames(1);
    EXPECT_EQ(scene().find("Box"), nullptr);
    // Redoing a deletion tells objectRemoved again, so a list that follows the kit stays right
    // through undo and redo.
    EXPECT_EQ(told, (std::vector<std::string>{"removed Box", "restored Box", "removed Box"}));
}

TEST_F(RuntimeEditorTest, DeleteAndBackspaceDeleteTheSelectionButNotWhileATextFieldHasTheFocus) {
    start();
    GameObject& canvas = scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    InputField& field = ui::inputField(canvas, "Name", "Name");
    ui::rectOf(field).place({0.5f, 1}, {300, 56}, {0, -10});
    struct Case {
        Key key;
        const char* fieldAfter;  // what the key did in the field
    };
    // The field holds "ab" when the key arrives. Delete finds nothing after the text and leaves
    // "ab", while Backspace takes the last letter and leaves "a".
    for (const Case c : {Case{Key::Delete, "ab"}, Case{Key::Backspace, "a"}}) {
        const Key k = c.key;
        SCOPED_TRACE(static_cast<int>(k));
        GameObject& g = box({0, 0.5f, 0});
        editor().setActiveObject(&g);
        // Keys from a keyboard go through the event system, as the window feeds them.
        engine->eventSystem().setFocus(&field);
        field.appendText("ab");
        // The event system is offered the key first, and the input state gets it only if nobody
        // took it. While the field has the focus the key therefore does not reach the kit's
        // shortcuts.
        if (!engine->eventSystem().keyDown(k)) engine->input().setKey(k, true);
        frames(1);
        engine->input().setKey(k, false);
        frames(1);
        EXPECT_EQ(field.text(), c.fieldAfter) << "the field took the key";
        EXPECT_EQ(editor().activeObject(), &g) << "and the selection stays";
        engine->eventSystem().setFocus(nullptr);
        // The field is emptied for the next round, which would otherwise append to the old text
        // and end with "aba" instead of "a".
        field.setText("");
        // The helper sets the key in the input state directly, past the event system. With the
        // focus gone, this is the press that deletes.
        press(k);
        frames(1);
        EXPECT_EQ(scene().find("Box"), nullptr);
    }
    // One record for each of the two keys: the presses that the field took left none.
    EXPECT_EQ(editor().undo().undoCount(), 2u);
}

TEST_F(RuntimeEditorTest, WhileTheEditorsPanelIsHiddenNeitherHandlesNorTheTintShow) {
    start();
    GameObject& panel = scene().createObject("Panel");
    // The kit's handles, tint and editing keys now depend on whether this panel is active.
    editor().shownWith = Handle<GameObject>(&panel);
    GameObject& g = box({0, 0.5f, 0});
    g.addComponent<platform::touch::Selectable>();
    g.addComponent<platform::touch::RendererSelectedColor>();
    const Vec4 own = g.getComponent<MeshRenderer>()->color();
    editor().setActiveObject(&g);
    frames(1);
    ASSERT_FALSE(engine->overlay().items().empty());
    ASSERT_NE(g.getComponent<MeshRenderer>()->color(), own);
    // The point is taken while the handles are shown, to have a place to test once they are
    // hidden.
    const auto grab = handles().grabPoint(HandlePart::MoveX);
    ASSERT_TRUE(grab);

    // The save pipeline hides the panel, and the frame is drawn: the level alone.
    panel.setActive(false);
    frames(1);
    EXPECT_TRUE(engine->overlay().items().empty());
    // Hiding takes the tint off without clearing the selection, so a saved picture shows the
    // object's own colour and showing the panel again can restore the tint.
    EXPECT_EQ(g.getComponent<MeshRenderer>()->color(), own);
    EXPECT_EQ(editor().activeObject(), &g) << "it is still the selection";
    EXPECT_FALSE(engine->overlay().takesPress(*grab)) << "no handle takes a press either";
    press(Key::Delete);
    EXPECT_EQ(scene().find("Box"), &g) << "nor do the editing keys act";

    panel.setActive(true);
    frames(1);
    EXPECT_FALSE(engine->overlay().items().empty());
    EXPECT_EQ(g.getComponent<MeshRenderer>()->color(), Vec4(0, 1, 0, 1)) << "tinted again";
}

TEST_F(RuntimeEditorTest, ControlZUndoesAndControlYOrControlShiftZRedo) {
    start();
    GameObject& g = box({0, 0.5f, 0});
    const TransformState before = TransformState::of(g);
    g.transform().setPosition(Vec3(3, 0.5f, 0));
    editor().undo().recordTransform(g, before);
    press(Key::Z);
    // Each check tells undo from no undo by x: 3 is the moved place and 0 the old one.
    EXPECT_EQ(g.transform().position().x, 3.0f) << "Z alone is no undo";
    press(Key::Z, {Key::LeftControl});
    EXPECT_EQ(g.transform().position().x, 0.0f);
    press(Key::Y, {Key::LeftControl});
    EXPECT_EQ(g.transform().position().x, 3.0f);
    press(Key::Z, {Key::RightControl});
    press(Key::Z, {Key::LeftControl, Key::LeftShift});
    EXPECT_EQ(g.transform().position().x, 3.0f);
}

TEST_F(RuntimeEditorTest, HandlesArePickedBeforeTheObjectsBehindThemAndEachDragIsOneStep) {
    start();
    GameObject& target = box({0, 0.5f, 0}, "Target");
    // This cube spans x from 0.7 to 1.7, next to the target, which ends at 0.5, so the arm
    // reaching out along x crosses it on the screen.
    GameObject& behind = box({1.2f, 0.5f, 0}, "Behind");  // under the x arm on the screen
    editor().setActiveObject(&target);
    frames(1);
    const auto grab = handles().grabPoint(HandlePart::MoveX);
    ASSERT_TRUE(grab);
    EXPECT_EQ(handles().partAt(*grab), HandlePart::MoveX);
    router->moveTo(*grab);
    // The hovered part is brought up to date by a frame, not by the pointer move itself.
    frames(1);
    EXPECT_EQ(handles().hovered(), HandlePart::MoveX) << "the part under the pointer is highlighted";
    // pick() looks for scene objects and ignores the handles, so it still finds the cube behind.
    // press() gives the handles first refusal and returns null when one takes it.
    ASSERT_EQ(router->pick(*grab), &behind) << "the arm lies over the other object";
    EXPECT_EQ(router->press(*grab), nullptr) << "the press is the handle's";
    router->release(*grab);
    frames(2);
    EXPECT_EQ(editor().activeObject(), &target) << "no tap reached the object behind";

    const Vec3 start = target.transform().position();
    handleDrag(HandlePart::MoveX, 2.1f);
    // 2.1 is 8.4 steps of 0.25, which rounds to 8 steps, so the box moves exactly 2.
    EXPECT_EQ(target.transform().position(), start + Vec3(2, 0, 0)) << "snapped to 0.25";
    EXPECT_EQ(behind.transform().position(), Vec3(1.2f, 0.5f, 0));
    // The drag took several frames and still left one record. The press and release on the arm
    // before it moved nothing and left none.
    EXPECT_EQ(editor().undo().undoCount(), 1u);
    handleDrag(HandlePart::MoveX, 1.1f, false);
    // The second drag starts from the snapped place: 2 + 1.1 = 3.1. The tolerance allows for the
    // way through screen positions and back.
    EXPECT_NEAR(target.transform().position().x, start.x + 3.1f, 1e-3f) << "unsnapped it follows the pointer";
    EXPECT_EQ(editor().undo().undoCount(), 2u);
    ASSERT_TRUE(editor().undo().undo());
    ASSERT_TRUE(editor().undo().undo());
    EXPECT_EQ(target.transform().position(), start);
}

TEST_F(RuntimeEditorTest, EveryHandlePartEditsItsAxisWithSnapping) {
    start();
    struct Case {
        HandleMode mode;
        HandlePart part;
        float amount;
        Vec3 position;  // offset expected
        Vec3 euler;     // expected after
        Vec3 scale;     // expected after
    };
    // The amounts are chosen to lie off the snapping steps where rounding is to be seen: 1.6 goes
    // down to 1.5, -0.9 goes out to -1, 92 degrees to 90, 44 up to 45 and a factor of 2.02 to 2. A
    // plane part moves both its axes by the amount.
    const Case cases[] = {
        {HandleMode::Move, HandlePart::MoveY, 1.6f, {0, 1.5f, 0}, {0, 0, 0}, {1, 1, 1}},
        {HandleMode::Move, HandlePart::MoveZ, -0.9f, {0, 0, -1}, {0, 0, 0}, {1, 1, 1}},
        {HandleMode::Move, HandlePart::MoveXZ, 1.0f, {1, 0, 1}, {0, 0, 0}, {1, 1, 1}},
        {HandleMode::Move, HandlePart::MoveXY, 0.5f, {0.5f, 0.5f, 0}, {0, 0, 0}, {1, 1, 1}},
        {HandleMode::Rotate, HandlePart::RotateY, 92.0f, {0, 0, 0}, {0, 90, 0}, {1, 1, 1}},
        {HandleMode::Rotate, HandlePart::RotateX, 44.0f, {0, 0, 0}, {45, 0, 0}, {1, 1, 1}},
        {HandleMode::Scale, HandlePart::ScaleX, 2.02f, {0, 0, 0}, {0, 0, 0}, {2, 1, 1}},
        {HandleMode::Scale, HandlePart::ScaleUniform, 1.5f, {0, 0, 0}, {0, 0, 0}, {1.5f, 1.5f, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(handlePartName(c.part));
        // Every case gets a new box, destroyed at the end of the round, so no rotation or scale
        // carries over into the next one.
        GameObject& g = box({0, 0.5f, 0}, handlePartName(c.part));
        editor().setActiveObject(&g);
        handles().setMode(c.mode);
        handleDrag(c.part, c.amount);
        EXPECT_NEAR(glm::length(g.transform().position() - (Vec3(0, 0.5f, 0) + c.position)), 0.0f, 1e-5f);
        // Rotations are compared by the angle between them, since different Euler angles can
        // describe the same rotation.
        EXPECT_NEAR(angleBetween(g.transform().rotation(), quatFromEuler(c.euler)), 0.0f, 1e-3f);
        EXPECT_EQ(g.transform().localScale(), c.scale);
        scene().destroy(g);
        frames(1);
    }
}

TEST_F(RuntimeEditorTest, KeysSwitchTheModeAndTheHandlesKeepTheirSizeOnTheScreen) {
    start();
    GameObject& g = box({0, 0.5f, 0});
    editor().setActiveObject(&g);
    press(Key::E);
    EXPECT_EQ(handles().mode(), HandleMode::Rotate);
    press(Key::R);
    EXPECT_EQ(handles().mode(), HandleMode::Scale);
    press(Key::W, {Key::LeftControl});
    EXPECT_EQ(handles().mode(), HandleMode::Scale) << "Control+W is not W";
    press(Key::W);
    EXPECT_EQ(handles().mode(), HandleMode::Move);
    EXPECT_FALSE(handles().grabPoint(HandlePart::RotateY)) << "parts of other modes are not shown";

    handles().setMode(HandleMode::Scale);
    // Measures from the uniform handle in the middle to the end of the x arm, in pixels. Both
    // parts exist in Scale mode only, and the frame redraws them for the camera's present
    // distance.
    auto armPixels = [&] {
        frames(1);
        return glm::length(*handles().grabPoint(HandlePart::ScaleX) - *handles().grabPoint(HandlePart::ScaleUniform));
    };
    const float near = armPixels();
    view().zoom(2.5f);
    const float far = armPixels();
    // An arm of fixed world length would shrink as the camera moves away; the handles have to grow
    // in the world to stay within a pixel of their former size.
    EXPECT_NEAR(near, far, 1.0f);
    EXPECT_GT(near, 0.5f * handles().sizePixels);
    EXPECT_FALSE(engine->overlay().items().empty());
    // The object is destroyed directly, not through the kit, so the handles have to notice by
    // themselves that their object is gone.
    scene().destroy(g);
    frames(2);
    EXPECT_TRUE(engine->overlay().items().empty()) << "no selection, no handles";
    EXPECT_FALSE(handles().grabPoint(HandlePart::ScaleX));
}

TEST_F(RuntimeEditorTest, TheSceneViewStartsAtTheGroundPointInTheMiddleAndStaysBounded) {
    start();
    const Ray centre = camera().screenPointToRay(Vec2(kW / 2.0f, kH / 2.0f));
    float t = 0;
    // raycast() writes the distance along the ray into t, which pointAt() then turns into the
    // ground point.
    ASSERT_TRUE(Plane::through(kUp, Vec3(0)).raycast(centre, t));
    EXPECT_NEAR(glm::length(centre.pointAt(t) - view().scenePivot()), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(view().scenePivot()), 0.0f, 1e-3f) << "the authored camera looks at the origin";

    // The argument is a factor on the distance. From 12 units this one would lead to 0.0012, so
    // the lower limit has to step in.
    view().zoom(1e-4f);  // as close as it goes: never into the pivot
    EXPECT_GE(glm::length(camera().transform().position() - view().scenePivot()), view().minDistance - 1e-4f);
    view().zoom(1e6f);
    EXPECT_LE(view().distance(), view().maxDistance);
    view().lookAt(Vec3(0), 0, 20, 10);
    view().orbit(0, -80);  // down under the ground, were it not bounded
    EXPECT_GE(camera().transform().position().y, view().minHeight - 1e-4f);
    // The height limit must not lift the camera off its orbit: its distance to the pivot stays
    // what distance() says.
    EXPECT_NEAR(glm::length(camera().transform().position() - view().scenePivot()), view().distance(), 1e-3f);
}

TEST_F(RuntimeEditorTest, MouseAndFingerNavigation) {
    start();
    const float yaw = view().yaw();
    drag(Vec2(300, 600), Vec2(400, 600), 1);  // right button
    EXPECT_GT(view().yaw(), yaw + 10) << "the right button orbits";

    const Vec2 p(300, 300);
    const Ray before = camera().screenPointToRay(p);
    float t = 0;
    ASSERT_TRUE(Plane::through(kUp, Vec3(0)).raycast(before, t));
    // The ground point under the pointer is remembered before the pan. Afterwards the ray goes
    // through the pixel where the pointer ended, 40 across and 25 along, and has to meet the same
    // point.
    const Vec3 grabbed = before.pointAt(t);
    drag(p, p + Vec2(40, 25), 2);  // middle button
    const Ray after = camera().screenPointToRay(p + Vec2(40, 25));
    ASSERT_TRUE(Plane::through(kUp, Vec3(0)).raycast(after, t));
    EXPECT_NEAR(glm::length(after.pointAt(t) - grabbed), 0.0f, 0.05f) << "panning keeps the ground point under the pointer";

    const float distance = view().distance();
    engine->input().addMouseScroll(Vec2(0, 2));
    frames(1);
    // Each notch multiplies the distance by 0.85, so two leave 0.7225 of it: 12 would become 8.67.
    EXPECT_NEAR(view().distance(), distance * 0.85f * 0.85f, 1e-3f) << "two notches of the wheel";

    GameObject& g = box({0, 0.5f, 0});
    const float yaw2 = view().yaw();
    // Nothing is selected yet, so no handle lies over the box and the press lands on the object
    // itself.
    drag(screenOf(g.transform().position()), screenOf(g.transform().position()) + Vec2(80, 0));
    EXPECT_EQ(view().yaw(), yaw2) << "a finger dragged from an object does not orbit";
    drag(Vec2(100, 150), Vec2(180, 150));
    EXPECT_GT(view().yaw(), yaw2 + 10) << "a finger dragged from empty space orbits";

    editor().setActiveObject(&g);
    press(Key::F);
    EXPECT_NEAR(glm::length(view().scenePivot() - Vec3(0, 0.5f, 0)), 0.0f, 1e-4f) << "F focuses on the selection";
}

TEST_F(RuntimeEditorTest, APreviewPicturesTheTemplateFramedOnTransparencyOnce) {
    start(true);
    // The template is inactive and is not added to the scene, so the preview has to picture an
    // object that the screen itself does not show.
    auto templ = GameObject::create("Tower");
    templ->setActive(false);
    auto& part = templ->addChild(createPrimitive(PrimitiveType::Cube));
    part.transform().setLocalScale(Vec3(1, 3, 1));
    // Scaled to 3 high and centred at 1.5, the part spans y from 0 to 3 and x from 4.5 to 5.5. A
    // camera aimed at the template's origin would not have it in the middle.
    part.transform().setLocalPosition(Vec3(5, 1.5f, 0));  // away from the origin: framing follows the bounds
    part.getComponent<MeshRenderer>()->setColor(Vec4(0.9f, 0.2f, 0.2f, 1));

    auto picture = editor().previewSnapshot(*templ);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->width, PreviewSnapshots::kSize);
    ASSERT_EQ(picture->height, PreviewSnapshots::kSize);
    // The box around the opaque pixels starts inside out, so a picture without any leaves maxX at
    // -1 and the assertion below fails.
    int minX = kW, maxX = -1, minY = kH, maxY = -1;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            if (picture->pixel(x, y).a > 0.5f) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "the template is in the picture";
    EXPECT_EQ(picture->pixel(0, 0).a, 0.0f) << "the background is transparent";
    EXPECT_GT(maxY - minY, picture->height / 2) << "the tall tower fills the height";
    EXPECT_NEAR((minX + maxX) / 2.0f, picture->width / 2.0f, picture->width / 8.0f) << "centred";
    // This compares pointers: the second call has to hand out the very same picture, not an equal
    // one.
    EXPECT_EQ(editor().previewSnapshot(*templ), picture) << "made once, then cached";
    EXPECT_EQ(editor().previews().size(), 1u);
}

TEST_F(RuntimeEditorTest, WithoutARendererThereIsNoPreviewAndItIsNotTriedAgain) {
    start();
    auto templ = createPrimitive(PrimitiveType::Cube);
    EXPECT_EQ(editor().previewSnapshot(*templ), nullptr);
    EXPECT_EQ(editor().previewSnapshot(*templ), nullptr);
    // The failure is stored as an entry of its own, so the count is one although there is no
    // picture, and the second call is answered from it.
    EXPECT_EQ(editor().previews().size(), 1u);
}

}  // namespace
