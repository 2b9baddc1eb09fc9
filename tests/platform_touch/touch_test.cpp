// Touch manipulation driven by the mouse: tap to select (tinting), drag to move, Control-twist to
// turn, and why the order of the components matters.
#include <gtest/gtest.h>

#include "platform/engine/event_system.h"
#include "platform/engine/pointer_router.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "platform/engine/ui_kit.h"
#include "platform/touch.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/main_camera.h"

using namespace engine;
using namespace platform::touch;

namespace {

// No object in these tests has this colour by itself, so finding it on a renderer means the tint
// was applied.
const Vec4 kGreen{0, 1, 0, 1};

// Runs a small scene in which the router plays the mouse. Input reaches the touch components when
// a frame runs, so the tests alternate router calls with frames and look at the objects
// afterwards.
class TouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene& s) {
            // The camera is needed for projecting objects to the screen, TouchInput for turning
            // the mouse into fingers, and SelectByFinger for turning taps into a selection.
            testsupport::addMainCamera(s);
            s.createObject("TouchInput").addComponent<TouchInput>();
            s.createObject("Tap To Select").addComponent<SelectByFinger>();
        });
        fx.start("s");
        router = std::make_unique<PointerRouter>(*fx.engine);
    }
    // A cube with a coloured child; the touch components in the standard order unless told.
    GameObject& object(Vec3 at, Vec4 color, bool standardOrder = true) {
        GameObject& g = createPrimitive(fx.scene(), PrimitiveType::Cube);
        g.transform().setPosition(at);
        g.getComponent<MeshRenderer>()->setColor(color);
        GameObject& child = fx.scene().adopt(createPrimitive(PrimitiveType::Sphere), &g);
        // The child gets its own colour, for example {0.5, 0, 0, 0.5} under a red cube, so a
        // restore that gave every renderer the parent's colour would be noticed.
        child.getComponent<MeshRenderer>()->setColor(color * 0.5f);
        // The behaviours bind to a Selectable that is already on the object when they are added.
        // Adding it last leaves them unbound, which one of the tests relies on.
        if (standardOrder) {
            g.addComponent<Selectable>();
            g.addComponent<RendererSelectedColor>().selectedColor = kGreen;
            g.addComponent<DragTranslate>();
            g.addComponent<TwistRotate>();
        } else {
            g.addComponent<RendererSelectedColor>().selectedColor = kGreen;
            g.addComponent<DragTranslate>();
            g.addComponent<TwistRotate>();
            g.addComponent<Selectable>();
        }
        return g;
    }
    Vec2 screenOf(const GameObject& g) {
        return Vec2(Camera::main(fx.scene())->worldToScreenPoint(g.transform().position()));
    }
    void tap(Vec2 p) {
        // One frame sees the press and the next sees the release at the same point, which keeps
        // the gesture short and still enough to count as a tap.
        router->press(p);
        fx.frames(1);
        router->release(p);
        fx.frames(1);
    }
    static std::vector<Vec4> colours(const GameObject& g) {
        // One entry for each renderer, so something made by object() gives two: the cube's and the
        // sphere's.
        std::vector<Vec4> out;
        for (auto* r : g.getComponentsInChildren<MeshRenderer>(true)) out.push_back(r->color());
        return out;
    }
    testsupport::EngineFixture fx;
    std::unique_ptr<PointerRouter> router;
};

TEST_F(TouchTest, ATapSelectsAndTintsEveryRendererGreenAndATapElsewhereRestores) {
    const Vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    GameObject& a = object({-3, 0, 0}, red);
    GameObject& b = object({3, 0, 0}, blue);
    const auto aBefore = colours(a), bBefore = colours(b);

    tap(screenOf(a));
    EXPECT_TRUE(a.getComponent<Selectable>()->isSelected());
    EXPECT_EQ(colours(a), (std::vector<Vec4>{kGreen, kGreen}));
    EXPECT_EQ(colours(b), bBefore);

    // One tap does both halves of the change, and the previous object must get back its two
    // different colours.
    tap(screenOf(b));  // selects b, deselects a
    EXPECT_FALSE(a.getComponent<Selectable>()->isSelected());
    EXPECT_TRUE(b.getComponent<Selectable>()->isSelected());
    EXPECT_EQ(colours(a), aBefore);
    EXPECT_EQ(colours(b), (std::vector<Vec4>{kGreen, kGreen}));

    tap({1, 1});  // nothing there
    EXPECT_FALSE(b.getComponent<Selectable>()->isSelected());
    EXPECT_EQ(colours(b), bBefore);
}

TEST_F(TouchTest, ALongPressOrAMovedPressIsNoTap) {
    GameObject& a = object({0, 0, 0}, {1, 0, 0, 1});
    const Vec2 p = screenOf(a);
    router->press(p);
    fx.frames(30);  // half a second
    router->release(p);
    fx.frames(1);
    EXPECT_FALSE(a.getComponent<Selectable>()->isSelected());
    // The press starts 30 pixels away and the release lands on the object, so being over the
    // object at the release is not enough for a tap.
    router->press(p + Vec2(30, 0));
    fx.frames(1);
    router->release(p);
    fx.frames(1);
    EXPECT_FALSE(a.getComponent<Selectable>()->isSelected());
}

TEST_F(TouchTest, APressAndReleaseBetweenTwoFramesIsStillATap) {
    GameObject& a = object({-3, 0, 0}, {1, 0, 0, 1});
    GameObject& b = object({3, 0, 0}, {0, 0, 1, 1});
    // No frame runs between press and release, so the frame after them finds the button already up
    // and must still notice the tap.
    router->press(screenOf(a));
    router->release(screenOf(a));
    fx.frames(1);
    EXPECT_TRUE(a.getComponent<Selectable>()->isSelected());
    router->press(screenOf(b));
    router->release(screenOf(b));
    fx.frames(1);
    EXPECT_TRUE(b.getComponent<Selectable>()->isSelected());
    EXPECT_FALSE(a.getComponent<Selectable>()->isSelected());
}

TEST_F(TouchTest, TheTintComesBackWhenTheColourBehaviourIsRemovedWhileSelected) {
    GameObject& a = object({0, 0, 0}, {1, 0, 0, 1});
    const auto before = colours(a);
    tap(screenOf(a));
    ASSERT_NE(colours(a), before);
    // The object stays selected, so nothing but the removal of the behaviour can bring the old
    // colours back. The frame lets the destruction take effect.
    fx.scene().destroy(*a.getComponent<RendererSelectedColor>());
    fx.frames(1);
    EXPECT_EQ(colours(a), before);
}

TEST_F(TouchTest, DraggingMovesOnlyTheSelectedObjectAtItsDepth) {
    GameObject& a = object({-3, 0, 0}, {1, 0, 0, 1});
    GameObject& b = object({3, 0, 0}, {0, 0, 1, 1});
    tap(screenOf(a));
    // The z of a screen point is its depth, so comparing it before and after shows that the object
    // moved parallel to the screen.
    const Vec3 aScreen = Camera::main(fx.scene())->worldToScreenPoint(a.transform().position());
    // The press is away from the object: a drag applies the finger's movement to the selection and
    // need not begin on it. From (5, 5) to (13, 9) is the (8, 4) expected below. The button stays
    // down, so this is no tap on empty space that would deselect.
    router->press({5, 5});
    fx.frames(1);
    router->moveTo({13, 9});
    fx.frames(1);
    const Vec3 moved = Camera::main(fx.scene())->worldToScreenPoint(a.transform().position());
    EXPECT_NEAR(moved.x, aScreen.x + 8, 1e-3);
    EXPECT_NEAR(moved.y, aScreen.y + 4, 1e-3);
    EXPECT_NEAR(moved.z, aScreen.z, 1e-3);
    EXPECT_EQ(b.transform().position(), Vec3(3, 0, 0));
}

TEST_F(TouchTest, ControlTwistTurnsTheSelectedObjectAboutTheCameraForward) {
    GameObject& a = object({0, 0, 0}, {1, 0, 0, 1});
    tap(screenOf(a));
    // Control comes after the tap, so that selecting is done with one finger. While it is held, a
    // second finger mirrors the mouse about the centre.
    fx.engine->input().setKey(Key::LeftControl, true);
    const Vec2 centre(32, 16);
    // The finger at (42, 16) has its mirror at (22, 16); after the move they are at (32, 26) and
    // (32, 6). The line between them has turned by 90 degrees, taking the object's right from +x
    // to +y, while their midpoint has not moved.
    router->press(centre + Vec2(10, 0));
    fx.frames(1);
    router->moveTo(centre + Vec2(0, 10));  // a quarter turn counter-clockwise about the centre
    fx.frames(1);
    EXPECT_NEAR(glm::length(a.transform().right() - Vec3(0, 1, 0)), 0.0f, 1e-3);
    EXPECT_NEAR(glm::length(a.transform().position()), 0.0f, 1e-4);  // the mirrored fingers cancel out
}

TEST_F(TouchTest, BehavioursAddedBeforeTheSelectableDoNotBindToIt) {
    GameObject& a = object({-3, 0, 0}, {1, 0, 0, 1}, false);
    GameObject& b = object({3, 0, 0}, {0, 0, 1, 1});
    const auto before = colours(a);
    tap(screenOf(a));
    EXPECT_TRUE(a.getComponent<Selectable>()->isSelected());
    EXPECT_EQ(colours(a), before);  // the tint never heard of the selection
    // Clears the selection, so the movement that follows cannot be explained by the object being
    // selected.
    tap({1, 1});
    // Unbound, its drag acts on every finger movement, selected or not; b stays.
    router->press({5, 5});
    fx.frames(1);
    router->moveTo({15, 5});
    fx.frames(1);
    // The finger goes 10 pixels to the right, so x must grow from -3. The other object has the
    // standard order and is not selected, so it stays exactly where it was.
    EXPECT_GT(a.transform().position().x, -3.0f);
    EXPECT_EQ(b.transform().position(), Vec3(3, 0, 0));
}

TEST_F(TouchTest, WithoutTouchInputThereAreNoFingers) {
    // Fingers are read through a static call, which must give an empty list once the component is
    // gone. The frame lets the destruction take effect first.
    fx.scene().destroy(*fx.scene().find("TouchInput"));
    fx.frames(1);
    EXPECT_TRUE(TouchInput::current().empty());
}

TEST_F(TouchTest, TheSelectionIsOneWhoeverSetsItAndEveryChangeIsTold) {
    GameObject& a = object({-3, 0, 0}, {1, 0, 0, 1});
    GameObject& b = object({3, 0, 0}, {0, 0, 1, 1});
    auto* select = fx.scene().findObjectOfType<SelectByFinger>();
    std::vector<std::string> told;
    // Both objects are called Cube, so the x position is added to tell them apart: "Cube@-3" is a
    // and "Cube@3" is b. A cleared selection arrives as null.
    select->onSelectionChanged.addListener([&](GameObject* g) { told.push_back(g ? g->name() + "@" + std::to_string(int(g->transform().position().x)) : "none"); });

    tap(screenOf(a));
    select->select(&b);  // another tool sets the same selection
    EXPECT_FALSE(a.getComponent<Selectable>()->isSelected());
    EXPECT_TRUE(b.getComponent<Selectable>()->isSelected());
    EXPECT_EQ(colours(b), (std::vector<Vec4>{kGreen, kGreen}));
    EXPECT_EQ(select->selectedObject(), &b);
    tap(screenOf(b));  // already selected: no change, nothing told
    // This goes round the selector, which still holds b as its object. Selecting b again therefore
    // restores the state without announcing a change.
    b.getComponent<Selectable>()->deselect();
    select->select(&b);  // deselected meanwhile: selected again, still no change of object
    EXPECT_TRUE(b.getComponent<Selectable>()->isSelected());
    select->select(nullptr);
    EXPECT_FALSE(b.getComponent<Selectable>()->isSelected());
    // Going from a to b is told once, with no "none" in between. The second tap on b, the direct
    // deselect and the repeated select add nothing.
    EXPECT_EQ(told, (std::vector<std::string>{"Cube@-3", "Cube@3", "none"}));
}

TEST_F(TouchTest, ATapTargetChosenByAnotherToolCanBeAnObjectWithoutSelectable) {
    GameObject& plain = createPrimitive(fx.scene(), PrimitiveType::Cube);
    plain.setName("Plain");
    auto* select = fx.scene().findObjectOfType<SelectByFinger>();
    // The function turns what the tap hit into the object to select, and null means that nothing
    // is selected.
    select->tapTarget = [](GameObject& hit) { return hit.name() == "Plain" ? &hit : nullptr; };
    tap(screenOf(plain));
    EXPECT_EQ(select->selectedObject(), &plain);
    // The object and its Selectable are reported separately, so a caller must expect an object
    // without a Selectable.
    EXPECT_EQ(select->selected(), nullptr);
    tap({1, 1});
    EXPECT_EQ(select->selectedObject(), nullptr);
}

TEST_F(TouchTest, APressThatTheOverlayTakesMakesNoFingerUntilItIsLifted) {
    GameObject& a = object({0, 0, 0}, {1, 0, 0, 1});
    GameObject& owner = fx.scene().createObject("Handles");
    auto& filterOwner = owner.addComponent<RectTransform>();  // a passive component owns the filter
    const Vec2 p = screenOf(a);
    bool covering = true;
    // The filter claims presses within 3 pixels of the object's projection. It holds the flag by
    // reference, so the test can switch it on and off without setting it again.
    fx.engine->overlay().setPressFilter(Handle<Object>(&filterOwner),
                                        [&covering, p](Vec2 q) { return covering && glm::length(q - p) < 3; });
    tap(p);
    EXPECT_FALSE(a.getComponent<Selectable>()->isSelected()) << "a tap on the overlay selects nothing behind it";
    covering = false;
    tap(p);
    ASSERT_TRUE(a.getComponent<Selectable>()->isSelected());
    covering = true;
    const Vec3 before = a.transform().position();
    router->press(p);
    fx.frames(1);
    // Eight pixels is outside the 3 pixel circle, yet no finger appears: who owns a press is
    // settled when it goes down and lasts until the release.
    router->moveTo(p + Vec2(8, 0));
    fx.frames(1);
    EXPECT_EQ(TouchInput::current().size(), 0u);
    EXPECT_EQ(a.transform().position(), before) << "the selected object does not follow the overlay's press";
    router->release(p + Vec2(8, 0));
    fx.frames(1);
    // The filter is still on, but this press begins outside its circle, so it goes to the scene.
    router->press(p + Vec2(8, 0));  // the next press is a finger again
    fx.frames(1);
    EXPECT_EQ(TouchInput::current().size(), 1u);
}

}  // namespace

// A scripted tap takes the mouse's way: down and up in one gap between frames at the object's
// projection, through the event system, and selects just as a click does; a widget over the
// object takes the tap instead.
TEST_F(TouchTest, ATapThroughTheEventSystemSelectsTheObjectUnlessAWidgetCoversIt) {
    GameObject& a = object({0, 0, 0}, Vec4(1, 0, 0, 1));
    fx.frames(1);
    // The return value tells whether the tap could reach the object; it is false further down,
    // once the panel lies over it.
    ASSERT_TRUE(fx.engine->eventSystem().tap(a));
    fx.frames(2);
    EXPECT_TRUE(a.getComponent<Selectable>()->isSelected());
    EXPECT_EQ(colours(a)[0], kGreen);

    GameObject& canvas = fx.scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    // Stretched over the whole canvas, the panel covers both the object and the corner used below.
    ui::rectOf(ui::panel(canvas, "Panel")).stretch();
    fx.frames(1);
    EXPECT_FALSE(fx.engine->eventSystem().tap(a));
    // A tap on empty space deselects, unless it lands on the panel.
    const Vec2 corner(2, 2);
    fx.engine->eventSystem().pointerDown(corner);
    fx.engine->eventSystem().pointerUp(corner);
    fx.frames(2);
    EXPECT_TRUE(a.getComponent<Selectable>()->isSelected()) << "a tap on the panel is no tap on the scene";
    // The same corner is tapped again with the panel inactive, so the panel is the only difference
    // between keeping and losing the selection.
    fx.scene().find("Panel")->setActive(false);
    fx.engine->eventSystem().pointerDown(corner);
    fx.engine->eventSystem().pointerUp(corner);
    fx.frames(2);
    EXPECT_FALSE(a.getComponent<Selectable>()->isSelected());
}
