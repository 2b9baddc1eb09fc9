// The renderer's two passes besides the screen: the overlay over the scene (under the widgets)
// and snapshots of one hierarchy on a transparent background.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "tests/platform_render/render_fixture.h"

using namespace engine;
using namespace render_test;

namespace {

// Adds one overlay shape every frame while `on`.
struct OverlayShape : Component {
    std::shared_ptr<const Mesh> mesh = primitiveMesh(PrimitiveType::Cube);
    Mat4 worldFromLocal{1.0f};
    Vec4 colour{0, 1, 0, 1};
    bool on = true;
    void lateUpdate() override {
        if (on) engine().overlay().add(mesh, worldFromLocal, colour);
    }
};

// Adds these shapes every frame, in this order, all with one mesh.
struct OverlayShapes : Component {
    std::vector<std::pair<Mat4, Vec4>> shapes;
    void lateUpdate() override {
        for (const auto& [worldFromLocal, colour] : shapes)
            engine().overlay().add(primitiveMesh(PrimitiveType::Cube), worldFromLocal, colour);
    }
};

Vec4 centreOffset(const Image& img, int dx) { return img.pixel(kW / 2 + dx, kH / 2); }

}  // namespace

TEST(OverlayRender, OverlayShapesShowOverTheSceneEvenBehindItAndUnderTheWidgets) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        addLight(s);
        addCube(s, Vec3(0, 0, 0), Vec4(1, 0, 0, 1));  // about 11 px across the middle
        // A larger cube behind the red one: the scene would hide it, the overlay does not.
        s.createObject("Handles").addComponent<OverlayShape>().worldFromLocal =
            glm::scale(glm::translate(Mat4(1.0f), Vec3(0, 0, 3)), Vec3(3));
        GameObject& canvas = addCanvas(s);
        addImage(s, canvas, Vec2(0.5f), Vec2(0.5f), Vec2(0), Vec2(6, 6), Vec4(0, 0, 1, 1));
    });
    Image img = fx.shot();
    EXPECT_TRUE(near(centreOffset(img, 0), Vec4(0, 0, 1, 1))) << "the widget is drawn over the overlay";
    EXPECT_TRUE(greenDominant(centreOffset(img, 5))) << "the overlay covers the red cube in front of it";
    EXPECT_TRUE(near(centreOffset(img, 14), kSky)) << "and draws nothing beyond its shape";
    fx.scene().find("Handles")->getComponent<OverlayShape>()->on = false;
    fx.engine->step();
    img = fx.shot();
    EXPECT_TRUE(redDominant(centreOffset(img, 5))) << "the overlay lasts one frame";
}

TEST(OverlayRender, ShapesOfOneMeshHideOneAnotherInListOrder) {
    // Coincident shapes tie in depth: the later one in the list shows, as one by one, also where
    // shapes sharing a mesh are drawn together; a translucent one blends over those before it.
    const Mat4 at = glm::scale(glm::translate(Mat4(1.0f), Vec3(0, 0, 3)), Vec3(3));
    const Vec4 green(0, 1, 0, 1), blue(0, 0, 1, 1), halfWhite(1, 1, 1, 0.5f);
    const struct {
        std::vector<Vec4> colours;
        Vec4 seen;
    } cases[] = {
        {{green, blue}, blue},
        {{blue, green}, green},
        {{blue, green, blue}, blue},
        {{green, halfWhite}, Vec4(0.5f, 1, 0.5f, 1)},
    };
    for (const auto& c : cases) {
        RenderFixture fx;
        START_OR_SKIP(fx, [&](Scene& s) {
            addCamera(s);
            auto& shapes = s.createObject("Handles").addComponent<OverlayShapes>();
            for (const Vec4& colour : c.colours) shapes.shapes.emplace_back(at, colour);
        });
        const Vec4 got = centreOffset(fx.shot(), 0);
        // Plain shading of a face turned to the viewer keeps its colour.
        EXPECT_TRUE(near(got, c.seen)) << c.colours.size() << " shapes: " << got.r << " " << got.g << " " << got.b;
    }
}

TEST(SnapshotRender, OneHierarchyAloneOnTransparencyAndTheFrameStaysAsItWas) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        addCube(s, Vec3(0, 0, -2), Vec4(0, 1, 0, 1));  // in the screen, in front of the camera
    });
    // A template: switched off itself (drawn all the same), one child switched off (not drawn).
    auto root = createPrimitive(PrimitiveType::Cube);
    root->getComponent<MeshRenderer>()->setColor(Vec4(1, 0, 0, 1));
    root->setActive(false);
    auto& hidden = root->addChild(createPrimitive(PrimitiveType::Sphere));
    hidden.transform().setLocalPosition(Vec3(2, 0, 0));
    hidden.setActive(false);

    SnapshotView view;
    view.width = view.height = 32;
    view.worldToCamera = glm::translate(Mat4(1.0f), Vec3(0, 0, 5));  // the eye at z = -5, looking along +z
    view.projection = glm::perspectiveLH_NO(glm::radians(60.0f), 1.0f, 0.3f, 100.0f);
    view.toLight = Vec3(0, 0, -1);

    const Image before = fx.shot();
    auto snap = fx.engine->renderer().renderSnapshot(*root, view);
    ASSERT_TRUE(snap) << snap.error().message;
    ASSERT_EQ(snap->width, 32);
    ASSERT_EQ(snap->height, 32);
    const Vec4 middle = snap->pixel(16, 16);
    EXPECT_TRUE(redDominant(middle)) << "the root's own cube, lit from the front";
    EXPECT_EQ(middle.a, 1.0f);
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {27, 16}})
        EXPECT_EQ(snap->pixel(x, y).a, 0.0f) << x << "," << y << ": nothing else, no sky, no switched-off child";
    EXPECT_EQ(fx.shot().rgba, before.rgba) << "the screen's frame is untouched";

    RenderFixture none;
    ASSERT_TRUE(none.start([](Scene& s) { addCamera(s); }, false));
    EXPECT_FALSE(none.engine->renderer().renderSnapshot(*root, view)) << "a renderer that draws nothing has no snapshot";
}

TEST(MeshCulling, MeshesCrossingTheEdgeOfTheViewAreStillDrawn) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        addLight(s);
        // Centred on the right edge of the view (half the width at depth 5 is 2.89), and large:
        // most of its box, and every one of its corners, lies outside the view.
        GameObject& big = addCube(s, Vec3(2.89f, 0, 0), Vec4(1, 0, 0, 1));
        big.transform().setLocalScale(Vec3(3, 20, 3));
        addCube(s, Vec3(9, 0, 0), Vec4(0, 1, 0, 1));  // wholly outside
    });
    const Image img = fx.shot();
    EXPECT_TRUE(redDominant(img.pixel(kW - 3, kH / 2)));
    EXPECT_TRUE(redDominant(img.pixel(kW - 3, 1))) << "the top of the view too";
    EXPECT_TRUE(near(img.pixel(kW / 4, kH / 2), kSky));
}
