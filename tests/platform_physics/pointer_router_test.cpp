// The pointer router: a press goes to the object under it, drags and the release follow it.
#include <gtest/gtest.h>

#include "platform/engine/event_system.h"
#include "platform/engine/pointer_router.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/main_camera.h"

using namespace engine;

namespace {

// Sends presses, moves and releases by hand and checks which object hears them, in what order and
// with what movement. Recorders append one line per event to a list shared by the whole test, so
// comparing that list checks the order across objects as well as the content. Tests call the
// router directly, except one that enters through the event system, where a widget takes the press
// first. The input's button state is checked alongside, because it can change although no object
// hears the press.
struct Recorder : Component {
    // Must be set before the first event arrives, since add() uses it unchecked; the list must
    // outlive the events.
    std::vector<std::string>* calls = nullptr;
    void onPointerDown(const PointerEvent& e) override { add("down", e); }
    void onPointerDrag(const PointerEvent& e) override { add("drag", e); }
    void onPointerUp(const PointerEvent& e) override { add("up", e); }
    void onPointerClick(const PointerEvent& e) override { add("click", e); }
    void onBeginDrag(const PointerEvent& e) override { add("begin", e); }
    void onEndDrag(const PointerEvent& e) override { add("end", e); }
    // Coordinates are cut to whole pixels and only the x part of the movement is written, so
    // vertical movement does not show in the expected lines.
    void add(const char* what, const PointerEvent& e) {
        calls->push_back(gameObject().name() + " " + what + " " + std::to_string(int(e.position.x)) + "," +
                         std::to_string(int(e.position.y)) + " d" + std::to_string(int(e.delta.x)));
    }
};

class PointerRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene& s) {
            testsupport::addMainCamera(s);
        });
        // The router is built on the running engine, so the start comes first. It is declared
        // after the fixture and therefore destroyed before the engine it refers to.
        fx.start("s");
        router = std::make_unique<PointerRouter>(*fx.engine);
    }
    GameObject& cubeAt(Vec3 p, const char* name) {
        GameObject& g = createPrimitive(fx.scene(), PrimitiveType::Cube);
        g.setName(name);
        g.transform().setPosition(p);
        g.addComponent<Recorder>().calls = &calls;
        return g;
    }
    testsupport::EngineFixture fx;
    std::unique_ptr<PointerRouter> router;
    std::vector<std::string> calls;
};

// The first move yields both a begin and a drag with the same movement, 40 - 32 = 8. On release
// the end comes before the up, both with movement 0, and no click follows because the pointer was
// dragged off the cube.
TEST_F(PointerRouterTest, PressDragReleaseGoToThePressedObject) {
    cubeAt({0, 0, 0}, "Centre");
    cubeAt({0, 0, 5}, "Behind");  // hidden by Centre
    EXPECT_EQ(router->pick({32, 16})->name(), "Centre");
    ASSERT_NE(router->press({32, 16}), nullptr);
    router->moveTo({40, 16});  // off the cube: the drag still goes to it
    router->release({40, 16});
    EXPECT_EQ(calls, (std::vector<std::string>{"Centre down 32,16 d0", "Centre begin 40,16 d8", "Centre drag 40,16 d8",
                                               "Centre end 40,16 d0", "Centre up 40,16 d0"}));
    EXPECT_FALSE(fx.engine->input().getMouseButton(0));
    EXPECT_EQ(fx.engine->input().mousePosition(), Vec2(40, 16));
}

TEST_F(PointerRouterTest, AReleaseOverThePressedObjectIsAClick) {
    cubeAt({0, 0, 0}, "Centre");
    router->press({32, 16});
    EXPECT_TRUE(fx.engine->input().getMouseButton(0));
    router->release({32, 16});
    EXPECT_EQ(calls, (std::vector<std::string>{"Centre down 32,16 d0", "Centre up 32,16 d0", "Centre click 32,16 d0"}));
}

// The target is settled at the press: moving onto the cube afterwards, and releasing there, must
// not make it one.
TEST_F(PointerRouterTest, APressOverNothingReachesNobody) {
    cubeAt({0, 0, 0}, "Centre");
    EXPECT_EQ(router->press({2, 2}), nullptr);
    router->moveTo({32, 16});
    router->release({32, 16});
    EXPECT_TRUE(calls.empty());
}

TEST_F(PointerRouterTest, ADestroyedTargetGetsNoMoreEvents) {
    GameObject& g = cubeAt({0, 0, 0}, "Centre");
    router->press({32, 16});
    // The target goes while its press is still held, so the router has to notice that by itself;
    // neither a drag, an end nor an up may follow.
    fx.scene().destroy(g);
    fx.frames(1);
    router->moveTo({33, 16});
    router->release({33, 16});
    EXPECT_EQ(calls, (std::vector<std::string>{"Centre down 32,16 d0"}));
}

// The event system hands a press on a drag-source widget to that widget, never to this router.
TEST_F(PointerRouterTest, AWidgetPressIsTheWidgetsAloneAndTheButtonStaysUpFor3D) {
    GameObject& canvas = fx.scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    GameObject& widget = fx.scene().createObject("Entry", &canvas);
    // The widget sits in the bottom left corner, well away from the cube in the middle, so each
    // press position can only mean one of them.
    widget.addComponent<RectTransform>().place(Vec2(0, 0), Vec2(0, 0), Vec2(10, 10), Vec2(0, 0));  // x, y 0..10
    widget.addComponent<Recorder>().calls = &calls;
    cubeAt({0, 0, 0}, "Centre");
    EventSystem& events = fx.engine->eventSystem();
    events.pointerDown({5, 5});
    EXPECT_FALSE(fx.engine->input().getMouseButton(0));
    EXPECT_TRUE(events.pressIsOnWidget());
    // The first movement is measured from the press, 32 - 5 = 27; the next from the previous move,
    // 34 - 32 = 2.
    events.pointerMove({32, 16});  // over the cube: still the widget's drag
    EXPECT_EQ(fx.engine->input().mousePosition(), Vec2(32, 16));
    events.pointerMove({34, 16});
    events.pointerUp({34, 16});
    // The release must stay hidden as well: code polling the button would otherwise see an up
    // without a down. The pointer position is still passed on.
    EXPECT_FALSE(fx.engine->input().getMouseButtonUp(0));
    EXPECT_EQ(calls, (std::vector<std::string>{"Entry down 5,5 d0", "Entry begin 32,16 d27", "Entry drag 32,16 d27",
                                               "Entry drag 34,16 d2", "Entry end 34,16 d0", "Entry up 34,16 d0"}));
    calls.clear();
    events.pointerDown({5, 5});
    events.pointerUp({5, 5});  // never moved: a click
    EXPECT_EQ(calls, (std::vector<std::string>{"Entry down 5,5 d0", "Entry up 5,5 d0", "Entry click 5,5 d0"}));
}

TEST_F(PointerRouterTest, APressTheOverlayTakesReachesNoObjectButInputSeesIt) {
    cubeAt({0, 0, 0}, "Centre");
    GameObject& owner = fx.scene().createObject("Handles");
    auto& holder = owner.addComponent<Recorder>();
    // The filter's owner records too, so the empty list below also shows that taking a press sends
    // the owner no events.
    holder.calls = &calls;
    fx.engine->overlay().setPressFilter(Handle<Object>(&holder), [](Vec2 p) { return p.x < 32; });
    // Picking ignores the filter, which proves that the cube is really under the pointer and that
    // only the filter keeps the press from it.
    ASSERT_EQ(router->pick({31, 16})->name(), "Centre");  // the cube spans x 31..33 here
    EXPECT_EQ(router->press({31, 16}), nullptr);
    // Unlike a press on a widget, one taken by the overlay does count as a held button.
    EXPECT_TRUE(fx.engine->input().getMouseButton(0));
    router->release({31, 16});
    EXPECT_TRUE(calls.empty());
    ASSERT_NE(router->press({33, 16}), nullptr) << "outside the filter the object is pressed";
    router->release({33, 16});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Centre down 33,16 d0");
    // A filter whose owner is gone covers nothing, and another owner cannot clear it.
    fx.engine->overlay().clearPressFilter(Handle<Object>(&owner));
    EXPECT_TRUE(fx.engine->overlay().takesPress({30, 16}));
    // Removes just the component that owns the filter; its object stays, so the filter's life
    // follows the exact handle it was set with.
    fx.scene().destroy(holder);
    fx.frames(1);
    EXPECT_FALSE(fx.engine->overlay().takesPress({30, 16}));
}

}  // namespace
