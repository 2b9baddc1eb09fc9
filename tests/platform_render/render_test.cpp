#include <filesystem>
#include <iterator>
#include <memory>

#include "tests/platform_render/render_fixture.h"

using namespace engine;

using namespace render_test;

TEST(HeadlessRender, RedCubeInFrontOfTheCameraOnTheSky) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        addLight(s);
        addCube(s, Vec3(0, 0, 0), Vec4(1, 0, 0, 1));
    });
    const Image img = fx.shot();
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    EXPECT_TRUE(redDominant(img.pixel(kW / 2, kH / 2)));
    for (auto [x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}})
        EXPECT_TRUE(near(img.pixel(x, y), kSky)) << x << "," << y;
    EXPECT_FLOAT_EQ(img.pixel(kW / 2, kH / 2).a, 1.0f);
}

// Objects land where the engine's camera maps them (what picking and dragging rely on): up is up,
// right is right, in both projections.
TEST(HeadlessRender, ObjectsAppearWhereTheCameraProjectsThem) {
    struct Case {
        Vec3 position;
        bool orthographic;
    };
    // Each case is off centre on at least one axis, so its mirrored point is a different place. At
    // depth 5 the view reaches 2.89 to each side, so x = 1.5 lands near column 48 and its mirror
    // near column 14.
    const Case cases[] = {{{1.5f, 0, 0}, false}, {{-1.5f, 1.2f, 0}, false}, {{0.5f, -1.5f, 2}, false},
                          {{2, 2, 0}, true},     {{-2.5f, -1, 3}, true}};
    for (const Case& c : cases) {
        RenderFixture fx;
        START_OR_SKIP(fx, [&](Scene& s) {
            addCamera(s, c.orthographic);
            addLight(s);
            addCube(s, c.position, Vec4(1, 0, 0, 1));
        });
        const Vec3 screen = Camera::main(fx.scene())->worldToScreenPoint(c.position);
        const Image img = fx.shot();
        EXPECT_TRUE(redDominant(at(img, screen.x, screen.y)))
            << c.position.x << "," << c.position.y << " ortho " << c.orthographic;
        // The mirrored point is empty sky: a flipped axis would put the cube there.
        EXPECT_TRUE(near(at(img, kW - 1 - screen.x, kH - 1 - screen.y), kSky)) << c.position.x << "," << c.position.y;
    }
}

TEST(HeadlessRender, NearerObjectsHideFartherOnesAndObjectsBehindTheCameraAreNotDrawn) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        addLight(s);
        // With no depth test, this order would let the red cube paint over the green one.
        addCube(s, Vec3(0, 0, -2), Vec4(0, 1, 0, 1));  // drawn first, nearer
        addCube(s, Vec3(0, 0, 1), Vec4(1, 0, 0, 1));
        addCube(s, Vec3(1.5f, 0, -8), Vec4(1, 0, 0, 1));  // behind the camera
    });
    const Image img = fx.shot();
    EXPECT_TRUE(greenDominant(img.pixel(kW / 2, kH / 2)));
    // Where the cube behind the camera would land if its depth sign were lost.
    const Vec3 mirrored = Camera::main(fx.scene())->worldToScreenPoint(Vec3(1.5f, 0, -2));
    // Both points are about 28 pixels from the centre, and the green cube reaches only about 11.
    // Dividing by the negative depth would throw the hidden cube to the left, dropping the sign
    // would leave it on the right, so both sides must be sky.
    EXPECT_TRUE(near(at(img, kW - 1 - mirrored.x, mirrored.y), kSky));
    EXPECT_TRUE(near(at(img, mirrored.x, mirrored.y), kSky));

    fx.scene().find("Cube")->setActive(false);  // the green one: first in hierarchy order
    fx.engine->step();
    EXPECT_TRUE(redDominant(fx.shot().pixel(kW / 2, kH / 2))) << "an inactive object is not drawn";
}

TEST(HeadlessRender, ImagesFillTheirRectanglesWithTheirColour) {
    RenderFixture fx;
    const Vec4 blue{0, 0, 1, 1};
    START_OR_SKIP(fx, [&](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        // Centre anchor: x 32 + 10 - 10 .. 52, y 32 + 5 - 5 .. 42 (origin bottom left).
        addImage(s, canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 5}, {20, 10}, blue);
    });
    const Image img = fx.shot();
    // The points stand half a pixel to either side of the edges: column 51 is the last blue one
    // and 52 the first of sky, row 32 the lowest blue one and 31 sky. An edge that is off by one
    // pixel fails.
    EXPECT_TRUE(near(at(img, 32.5f, 32.5f), blue));
    EXPECT_TRUE(near(at(img, 51.5f, 41.5f), blue));
    EXPECT_TRUE(near(at(img, 31.5f, 36), kSky));
    EXPECT_TRUE(near(at(img, 52.5f, 36), kSky));
    EXPECT_TRUE(near(at(img, 40, 31.5f), kSky));
    EXPECT_TRUE(near(at(img, 40, 42.5f), kSky));
}

TEST(HeadlessRender, FillAmountColoursOnlyTheLeftPart) {
    RenderFixture fx;
    const Vec4 yellow{1, 1, 0, 1};
    START_OR_SKIP(fx, [&](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        GameObject& bar = addImage(s, canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0}, yellow);
        bar.getComponent<UiImage>()->setFillAmount(0.5f);
    });
    Image img = fx.shot();
    // The bar spans all 64 columns, so a fill of one half ends exactly between columns 31 and 32.
    EXPECT_TRUE(near(at(img, 0, 32), yellow));
    EXPECT_TRUE(near(at(img, 31, 32), yellow));
    EXPECT_TRUE(near(at(img, 32, 32), kSky));
    EXPECT_TRUE(near(at(img, 63, 32), kSky));

    fx.scene().find("Image")->getComponent<UiImage>()->setFillAmount(0);
    fx.engine->step();
    img = fx.shot();
    EXPECT_TRUE(near(at(img, 0, 32), kSky)) << "an empty bar draws nothing";
}

TEST(HeadlessRender, WidgetsDrawInHierarchyOrderAndCanvasesBySortingOrder) {
    RenderFixture fx;
    const Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    START_OR_SKIP(fx, [&](Scene& s) {
        addCamera(s);
        GameObject& front = addCanvas(s, "Front", 1);  // created first, drawn last
        addImage(s, front, {0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, blue);
        GameObject& back = addCanvas(s, "Back", 0);
        addImage(s, back, {0, 0}, {1, 1}, {0, 0}, {0, 0}, red);
        addImage(s, back, {0, 0}, {1, 0.5f}, {0, 0}, {0, 0}, green);  // over the red one
        // This image and the next are full size and come last in the back canvas, so either would
        // turn the red and green points white if its switch were ignored. One is off as an object,
        // the other only as a component.
        GameObject& hidden = addImage(s, back, {0, 0}, {1, 1}, {0, 0}, {0, 0}, white);
        hidden.setActive(false);
        addImage(s, back, {0, 0}, {1, 1}, {0, 0}, {0, 0}, white).getComponent<UiImage>()->setEnabled(false);
    });
    const Image img = fx.shot();
    EXPECT_TRUE(near(at(img, 48, 48), red));
    EXPECT_TRUE(near(at(img, 48, 16), green));
    EXPECT_TRUE(near(at(img, 16, 48), blue));
    EXPECT_TRUE(near(at(img, 16, 16), blue));
}

TEST(HeadlessRender, TextDrawsInsideItsRectangle) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        GameObject& g = s.createObject("Text", &canvas);
        auto& rt = g.addComponent<RectTransform>();
        rt.sizeDelta = {40, 24};  // x 12..52, y 20..44
        auto& text = g.addComponent<Text>();
        text.text = "Hi!";
        text.fontSize = 18;
        text.color = Vec4(0, 0, 0, 1);
    });
    Image img = fx.shot();
    int inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Half open, like the rectangle's pixels: columns 12 to 51 and rows 20 to 43. Counting
            // changed pixels keeps the test independent of the letter shapes.
            const bool in = x >= 12 && x < 52 && y >= 20 && y < 44;
            if (!near(at(img, static_cast<float>(x), static_cast<float>(y)), kSky)) ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    fx.scene().find("Text")->getComponent<Text>()->text = "";
    fx.engine->step();
    img = fx.shot();
    EXPECT_TRUE(near(at(img, 32, 32), kSky));
}

TEST(HeadlessRender, GuiLabelsDrawFromTheTopLeft) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) { addCamera(s); });
    Gui gui;
    gui.label(Vec4(0, 0, 64, 20), "Label");
    // Calls the renderer directly, since the labels live in this local Gui. The label's rectangle
    // is measured from the top, so the loop below reads img.pixel() without at(), and the label's
    // rows are 0 to 19.
    fx.engine->renderer().render(fx.scene(), gui);
    const Image img = fx.engine->renderer().readScreen();  // this frame, drawn with the test's own labels
    int top = 0, bottom = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!near(img.pixel(x, y), kSky)) ++(y < 20 ? top : bottom);
    EXPECT_GT(top, 20);
    EXPECT_EQ(bottom, 0);
}

// A label's glyphs take its colour (white when none is given), each label in its own box.
TEST(HeadlessRender, GuiLabelsDrawInTheirColour) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) { addCamera(s); });
    Gui gui;
    gui.label(Vec4(0, 0, 64, 20), "WWWW");
    gui.label(Vec4(0, 30, 64, 20), "WWWW", Vec4(1, 0, 0, 1));
    gui.label(Vec4(0, 60, 64, 20), "WWWW", Vec4(0, 1, 0, 1));
    fx.engine->renderer().render(fx.scene(), gui);
    const Image img = fx.engine->renderer().readScreen();
    const Vec4 colours[] = {Vec4(1, 1, 1, 1), Vec4(1, 0, 0, 1), Vec4(0, 1, 0, 1)};
    for (int band = 0; band < 3; ++band) {
        int counts[3] = {0, 0, 0};  // pixels of each colour, glyph cores (edges blend with the sky)
        for (int y = band * 30; y < band * 30 + 20; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c)
                    if (near(img.pixel(x, y), colours[c], 0.05f)) ++counts[c];
        for (int c = 0; c < 3; ++c) {
            if (c == band) EXPECT_GT(counts[c], 10) << "band " << band;
            else EXPECT_EQ(counts[c], 0) << "band " << band << " colour " << c;
        }
    }
}

TEST(HeadlessRender, RenderingTwiceGivesIdenticalPixels) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        addLight(s);
        addCube(s, Vec3(0.3f, 0.2f, 0), Vec4(0.8f, 0.4f, 0.1f, 1)).transform().setEulerAngles(Vec3(20, 30, 10));
        GameObject& canvas = addCanvas(s);
        // Half transparent, so over a frame that had not been cleared it would come out lighter
        // the second time, and the exact comparison below would fail.
        addImage(s, canvas, {0, 0}, {1, 0.2f}, {0, 0}, {0, 0}, Vec4(1, 1, 1, 0.5f));
        GameObject& g = s.createObject("Text", &canvas);
        g.addComponent<RectTransform>().sizeDelta = {60, 20};
        g.addComponent<Text>().text = "Plovik";
    });
    const Image first = fx.shot();
    fx.engine->step();
    const Image second = fx.shot();
    EXPECT_EQ(first.rgba, second.rgba);
}

TEST(HeadlessRender, TwoRenderersOnOneThreadKeepTheirOwnFrames) {
    RenderFixture a, b;
    START_OR_SKIP(a, [](Scene& s) {
        addCamera(s);
        addCube(s, Vec3(0), Vec4(1, 0, 0, 1));
    });
    START_OR_SKIP(b, [](Scene& s) {
        addCamera(s);
        addCube(s, Vec3(0), Vec4(0, 1, 0, 1));
    });
    // Both frames are drawn before either is read, so a red picture from a shows that starting b
    // did not replace it or redirect the reading.
    EXPECT_TRUE(redDominant(a.shot().pixel(kW / 2, kH / 2)));
    EXPECT_TRUE(greenDominant(b.shot().pixel(kW / 2, kH / 2)));
}

// The driver's threads (a rasteriser and a compute worker per core) live as long as a renderer
// does: a process whose renderers are gone ends with no thread of the driver's still running,
// and a renderer that outlives another keeps drawing.
TEST(HeadlessRender, TheLastRendererToGoTakesTheDriversThreadsWithItAndTheOthersDrawOn) {
    const auto threads = [] {
        // Linux lists one entry here for each thread of the process, and directory_iterator leaves
        // out the dot entries, so the distance is the thread count.
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
    };
    const auto before = threads();
    for (int round = 0; round < 2; ++round) {
        // Held by pointer so that it can be destroyed in mid-round while the second is still in
        // use. The second goes at the end of the loop body, so each round starts with neither, and
        // the count after the loop is taken with both gone.
        auto first = std::make_unique<RenderFixture>();
        RenderFixture second;
        START_OR_SKIP(*first, [](Scene& s) {
            addCamera(s);
            addCube(s, Vec3(0), Vec4(1, 0, 0, 1));
        });
        START_OR_SKIP(second, [](Scene& s) {
            addCamera(s);
            addCube(s, Vec3(0), Vec4(0, 1, 0, 1));
        });
        EXPECT_TRUE(redDominant(first->shot().pixel(kW / 2, kH / 2)));
        first.reset();
        second.engine->step();
        EXPECT_TRUE(greenDominant(second.shot().pixel(kW / 2, kH / 2))) << "round " << round;
    }
    EXPECT_EQ(threads(), before);
}

TEST(HeadlessRender, SpritesShowTheirPictureTintedAndCutByTheFill) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        Image picture = Image::filled(2, 2, Vec4(1, 0, 0, 1));  // top row red, bottom row blue
        for (int x = 0; x < 2; ++x) {
            // Pixels take four bytes each, top row first, so the lower row is pixels 2 and 3, at
            // bytes 8 and 12. Green is 0 already and alpha stays full, so only red and blue
            // change.
            uint8_t* p = &picture.rgba[static_cast<size_t>(2 + x) * 4];
            p[0] = 0;
            p[2] = 255;
        }
        auto sprite = std::make_shared<Sprite>();
        sprite->texture = std::make_shared<const Image>(std::move(picture));
        GameObject& g = addImage(s, canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0}, Vec4(1, 1, 1, 1));
        g.getComponent<UiImage>()->sprite = sprite;
    });
    Image img = fx.shot();
    // Read close to the top and bottom edges, away from the middle, where the two stretched rows
    // meet.
    EXPECT_TRUE(redDominant(at(img, 32, 62)));
    const Vec4 bottom = at(img, 32, 1);
    EXPECT_TRUE(bottom.b > 0.8f && bottom.r < 0.2f && bottom.g < 0.1f);

    auto* image = fx.scene().find("Image")->getComponent<UiImage>();
    image->color = Vec4(0.5f, 1, 1, 1);
    image->setFillAmount(0.5f);
    fx.engine->step();
    img = fx.shot();
    // Column 10 lies in the half that is kept, where the picture's red of 1 times the tint of 0.5
    // gives 0.5.
    EXPECT_NEAR(at(img, 10, 62).r, 0.5f, 0.02f) << "tinted by the image's colour";
    EXPECT_TRUE(near(at(img, 40, 62), kSky)) << "cut at half the width";
}
