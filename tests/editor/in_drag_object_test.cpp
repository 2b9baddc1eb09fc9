// Pointer drag: the grab point stays under the pointer at the initial depth; with Shift held the
// pressed object turns instead.
#include <gtest/gtest.h>

#include "editor/components/in_drag_object.h"
#include "platform/engine/pointer_router.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/main_camera.h"

using namespace engine;

namespace {

// Presses, moves and releases a pointer over one cube in screen pixels, then reads the result from
// the cube's transform and its projection through the main camera. SetUp runs a frame before it
// fetches the raw pointers the tests share, so they hold only while that scene stays loaded. A
// frame follows each move, so the drag has been applied before anything is measured.
class InDragObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.screens.add("s", [](Scene& s) {
            testsupport::addMainCamera(s);
            GameObject& cube = createPrimitive(s, PrimitiveType::Cube);
            cube.transform().setPosition({1, 0.5f, 2});
            cube.transform().setLocalScale({3, 3, 3});
            cube.addComponent<InDragObject>();
        });
        fx.start("s");
        fx.frames(1);
        router = std::make_unique<PointerRouter>(*fx.engine);
        // Found by name, since the reference inside the screen builder hides this member and
        // leaves it null.
        cube = fx.scene().find("Cube");
        drag = cube->getComponent<InDragObject>();
        cam = Camera::main(fx.scene());
    }
    Vec3 screenOfCube() { return cam->worldToScreenPoint(cube->transform().position()); }
    testsupport::EngineFixture fx;
    std::unique_ptr<PointerRouter> router;
    GameObject* cube = nullptr;
    InDragObject* drag = nullptr;
    Camera* cam = nullptr;
};

// The grab is (2, 1) off the centre, so a pointer at grab + (-20, 6) must leave the centre at
// start + (-20, 6). A cube that snapped its centre to the pointer would end at start + (-18, 7).
TEST_F(InDragObjectTest, TheGrabPointStaysUnderThePointerAtTheInitialDepth) {
    const Vec3 start = screenOfCube();
    const Vec2 grab = Vec2(start) + Vec2(2, 1);  // a little off the centre
    ASSERT_EQ(router->press(grab), cube);
    EXPECT_TRUE(drag->isClicking);
    EXPECT_NEAR(drag->screenPoint.z, 12.0f, 1e-4);
    fx.frames(1);
    router->moveTo(grab + Vec2(-20, 6));
    fx.frames(1);
    const Vec3 now = screenOfCube();
    EXPECT_NEAR(now.x, start.x - 20, 1e-3);
    EXPECT_NEAR(now.y, start.y + 6, 1e-3);
    EXPECT_NEAR(now.z, start.z, 1e-4);
    router->release(grab + Vec2(-20, 6));
    EXPECT_FALSE(drag->isClicking);
}

TEST_F(InDragObjectTest, WithShiftMovingRightOneUnitTurnsMinusTenDegreesAboutTheVertical) {
    const Vec2 p(screenOfCube());
    router->press(p);
    fx.frames(1);
    fx.engine->input().setKey(Key::LeftShift, true);
    router->moveTo(p + Vec2(Input::kPixelsPerMouseUnit, 0));  // one unit of "Mouse X"
    fx.frames(1);
    EXPECT_LT(angleBetween(cube->transform().rotation(), angleAxis(-10, kUp)), 1e-3);
    Vec3 screen = screenOfCube();
    EXPECT_NEAR(screen.x, p.x, 1e-3);  // turned, not moved

    router->moveTo(p + Vec2(Input::kPixelsPerMouseUnit, Input::kPixelsPerMouseUnit));  // one unit up
    fx.frames(1);
    // The second turn multiplies from the left, so it goes about the world's forward axis, not the
    // cube's turned one. Only y changed since the last frame, so no further turn about the
    // vertical is added.
    EXPECT_LT(angleBetween(cube->transform().rotation(), angleAxis(10, kForward) * angleAxis(-10, kUp)), 1e-3);

    // Releasing Shift during the drag moves again, from the same offset.
    fx.engine->input().setKey(Key::LeftShift, false);
    // The cube must follow the pointer's absolute position: adding up movement since the last
    // frame would also carry the step back from the turning position.
    router->moveTo(p + Vec2(5, 0));
    fx.frames(1);
    screen = screenOfCube();
    EXPECT_NEAR(screen.x, p.x + 5, 1e-3);
    EXPECT_NEAR(screen.y, p.y, 1e-3);
}

// The position is compared exactly, so even a rewrite with rounding error would show.
TEST_F(InDragObjectTest, AfterThePointerIsUpShiftAndMouseTurnNothing) {
    const Vec2 p(screenOfCube());
    router->press(p);
    router->release(p);
    fx.engine->input().setKey(Key::LeftShift, true);
    router->moveTo(p + Vec2(30, 0));
    fx.frames(1);
    EXPECT_LT(angleBetween(cube->transform().rotation(), Quat(1, 0, 0, 0)), 1e-4);
    EXPECT_EQ(cube->transform().position(), Vec3(1, 0.5f, 2));
}

}  // namespace
