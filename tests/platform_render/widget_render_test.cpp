// What widgets look like on the screen: rounded and bordered images, fills, sprites kept in
// shape, clips of scroll views, control tints, the canvas scaler and the caret of a field.
#include "tests/platform_render/render_fixture.h"

using namespace engine;
using namespace render_test;

namespace {

const Vec4 kBlue{0, 0, 1, 1};
const Vec4 kRed{1, 0, 0, 1};

// One flat colour hides any stretching of the picture itself, so a test sees only which pixels the
// sprite covers.
std::shared_ptr<const Sprite> solidSprite(int w, int h, Vec4 colour) {
    auto s = std::make_shared<Sprite>();
    s->texture = std::make_shared<const Image>(Image::filled(w, h, colour));
    return s;
}

// Pixels of the image (screen coordinates, origin bottom left) matching a predicate.
template <class Pred>
int count(const Image& img, Pred pred, UiRect area = UiRect{Vec2(0), Vec2(1e9f)}) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Image rows count from the top and areas from the bottom, so y is flipped. The half
            // picks the pixel's centre: row 0 of a 64-row image lies at 63.5, and a pixel cut by
            // the area's edge counts only if its centre is inside.
            const Vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(img.height - 1 - y) + 0.5f);
            if (area.contains(p) && pred(img.pixel(x, y))) ++n;
        }
    return n;
}

}  // namespace

// The image fills the 64 × 64 screen. The corner arc has its centre at (16, 16), and (1, 1) is
// about 21 away from it, beyond the radius of 16. The border takes the outer 4 pixels, so 1.5 from
// an edge is red and 6.5 is already blue.
TEST(WidgetRender, RoundedImagesKeepTheirCornersClearAndDrawTheirBorderInside) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        auto& img = *addImage(s, canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0}, kBlue).getComponent<UiImage>();
        img.cornerRadius = 16;
        img.borderWidth = 4;
        img.borderColor = kRed;
    });
    const Image img = fx.shot();
    EXPECT_TRUE(near(at(img, 1, 1), kSky)) << "outside the rounded corner";
    EXPECT_TRUE(near(at(img, 62, 62), kSky));
    EXPECT_TRUE(near(at(img, 32, 32), kBlue));
    EXPECT_TRUE(near(at(img, 1.5f, 32), kRed)) << "the border along the edge";
    EXPECT_TRUE(near(at(img, 32, 62.5f), kRed));
    EXPECT_TRUE(near(at(img, 6.5f, 32), kBlue)) << "inside the border";
}

// Each case samples points on both sides of the cut. Half from the right fills x above 32, and a
// quarter from the bottom fills y below 16. Sectors turn clockwise about (32, 32): a quarter from
// the top is the upper right quadrant, a quarter from the right the lower right one, and three
// quarters from the top leave only the upper left empty.
TEST(WidgetRender, FillsCutHorizontallyVerticallyAndBySector) {
    struct Case {
        const char* what;
        UiImage::FillMethod method;
        int origin;
        float amount;
        std::vector<Vec2> filled, empty;
    };
    using M = UiImage::FillMethod;
    const Case cases[] = {
        {"half from the right", M::Horizontal, 1, 0.5f, {{40, 32}, {63, 5}}, {{24, 32}, {1, 60}}},
        {"a quarter from the bottom", M::Vertical, 0, 0.25f, {{32, 8}, {2, 14}}, {{32, 20}, {32, 60}}},
        {"a quarter from the top, clockwise", M::Radial360, 2, 0.25f, {{48, 48}, {36, 60}}, {{16, 48}, {48, 16}, {16, 16}}},
        {"three quarters from the top", M::Radial360, 2, 0.75f, {{48, 48}, {48, 16}, {16, 16}}, {{16, 48}}},
        {"a quarter from the right", M::Radial360, 1, 0.25f, {{48, 16}, {60, 28}}, {{48, 48}, {16, 16}, {16, 48}}},
    };
    for (const Case& c : cases) {
        RenderFixture fx;
        START_OR_SKIP(fx, [&](Scene& s) {
            addCamera(s);
            GameObject& canvas = addCanvas(s);
            auto& img = *addImage(s, canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0}, kBlue).getComponent<UiImage>();
            img.fillMethod = c.method;
            img.fillOrigin = c.origin;
            img.fillAmount = c.amount;
        });
        const Image img = fx.shot();
        for (Vec2 p : c.filled) EXPECT_TRUE(near(at(img, p.x, p.y), kBlue)) << c.what << " at " << p.x << "," << p.y;
        for (Vec2 p : c.empty) EXPECT_TRUE(near(at(img, p.x, p.y), kSky)) << c.what << " at " << p.x << "," << p.y;
    }
}

// The kept square spans x 16 to 48 of the upper strip, so x = 8 tells the two modes apart: sky
// beside the kept picture, red in the stretched one below.
TEST(WidgetRender, APictureKeepsItsShapeWhenAskedTo) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        // A square picture in a 64 × 32 strip: 32 × 32 in the middle when its aspect is kept.
        auto& keep = *addImage(s, canvas, {0, 0.5f}, {1, 1}, {0, 0}, {0, 0}, Vec4(1)).getComponent<UiImage>();
        keep.sprite = solidSprite(8, 8, kRed);
        keep.preserveAspect = true;
        auto& stretch = *addImage(s, canvas, {0, 0}, {1, 0.5f}, {0, 0}, {0, 0}, Vec4(1)).getComponent<UiImage>();
        stretch.sprite = solidSprite(8, 8, kRed);
    });
    const Image img = fx.shot();
    EXPECT_TRUE(near(at(img, 8, 48), kSky)) << "beside the kept shape";
    EXPECT_TRUE(near(at(img, 32, 48), kRed));
    EXPECT_TRUE(near(at(img, 8, 16), kRed)) << "a stretched picture fills its rectangle";
}

TEST(WidgetRender, AScrollViewShowsItsContentOnlyInsideItsViewport) {
    RenderFixture fx;
    fx.width = 200;
    fx.height = 300;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        ScrollRect& list = ui::scrollView(canvas, "List", ui::ScrollAxis::Vertical, 4);
        ui::rectOf(list).place({0.5f, 0.5f}, {120, 120}, {0, 0});  // x 40..160, y 90..210
        // The list's own face is white, so the red test below, which wants little green, counts
        // rows only.
        list.gameObject().getComponent<UiImage>()->color = Vec4(1, 1, 1, 1);
        // Twelve rows of 30 are at least 360 high in a list of 120, so most of them must be
        // clipped.
        for (int i = 0; i < 12; ++i) {
            GameObject& row = ui::object(*list.content, "Row" + std::to_string(i));
            ui::rectOf(row).sizeDelta = {0, 30};
            row.addComponent<UiImage>().color = kRed;
        }
    });
    auto red = [](const Vec4& p) { return p.r > 0.5f && p.g < 0.3f; };
    Image img = fx.shot();  // drawing lays the widgets out
    // Read only after the first shot, since the rectangle comes from the layout done there.
    const UiRect viewport = ui::rectOf(*fx.scene().find("Viewport")).screenRect();
    ASSERT_FALSE(viewport.empty());
    const int total = count(img, red);
    // A full 120 × 120 list would be 14400 pixels; the lower bound leaves room for gaps between
    // the rows.
    EXPECT_GT(total, 100 * 100) << "the rows fill the viewport";
    EXPECT_EQ(count(img, red, viewport), total) << "no row shows outside the viewport";
    // A place part way along leaves rows hidden both above and below, so both edges have to clip.
    // The viewport's rectangle is still good afterwards, as scrolling moves the content and not
    // the viewport.
    fx.scene().find("List")->getComponent<ScrollRect>()->setNormalizedPosition({0, 0.37f});
    fx.engine->step();
    img = fx.shot();
    EXPECT_EQ(count(img, red, viewport), count(img, red));
}

// Walks one button through normal, pressed, highlighted and disabled. Its image is white, so the
// tint shows as its own colour. Each change is followed by one step before the shot, and the tint
// must be complete by then.
TEST(WidgetRender, ControlsTintTheirImageByState) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        GameObject& b = addImage(s, canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0}, Vec4(1));
        b.setName("Button");
        b.addComponent<Button>();
    });
    EXPECT_TRUE(near(at(fx.shot(), 32, 32), Vec4(1)));
    fx.engine->eventSystem().pointerDown({32, 32});
    fx.engine->step();
    // The button's colours were left alone, so a default block holds the expected values.
    const ColorBlock colours;
    EXPECT_TRUE(near(at(fx.shot(), 32, 32), colours.pressedColor)) << "pressed";
    fx.engine->eventSystem().pointerUp({32, 32});
    // The release ends the press; the move then leaves the pointer resting over the button.
    fx.engine->eventSystem().pointerMove({32, 32});
    fx.engine->step();
    EXPECT_TRUE(near(at(fx.shot(), 32, 32), colours.highlightedColor)) << "under the mouse";
    fx.scene().find("Button")->getComponent<Button>()->interactable = false;
    fx.engine->step();
    const Vec4 disabled = colours.disabledColor;
    // The disabled tint is translucent, so the sky shows through: tint times alpha plus sky times
    // the rest. The result is opaque, and the wider tolerance allows for rounding in the blend.
    const Vec4 over = Vec4(Vec3(disabled) * disabled.a + Vec3(kSky) * (1 - disabled.a), 1);
    EXPECT_TRUE(near(at(fx.shot(), 32, 32), over, 3.0f / 255)) << "switched off: faded";
}

TEST(WidgetRender, TheCanvasScalerSizesWidgetsAndTextWithTheScreen) {
    int ink[2] = {0, 0};
    const int widths[2] = {288, 576};
    for (int i = 0; i < 2; ++i) {
        RenderFixture fx;
        fx.width = widths[i];
        // Multiplying first keeps the integer division exact: 288 * 1024 / 576 = 512, whereas 1024
        // / 576 alone would round down to 1.
        fx.height = widths[i] * 1024 / 576;
        START_OR_SKIP(fx, [](Scene& s) {
            addCamera(s);
            GameObject& canvas = ui::canvas(s);
            GameObject& g = addImage(s, canvas, {0, 0}, {0, 0}, {0, 0}, {100, 100}, kBlue);
            // With the pivot in its corner the square covers 0 to 100 units from the screen's
            // corner. At half scale it ends at pixel 50, so 49 is blue and 51 is sky.
            ui::rectOf(g).pivot = Vec2(0, 0);
            Text& t = ui::label(canvas, "Label", "Plovik", 40, TextAnchor::MiddleCenter);
            t.color = Vec4(0, 0, 0, 1);
            ui::rectOf(t).place({0.5f, 0.5f}, {400, 100}, {0, 0});
        });
        const float scale = static_cast<float>(widths[i]) / 576;
        const Image img = fx.shot();
        EXPECT_TRUE(near(at(img, 100 * scale - 1, 100 * scale - 1), kBlue)) << widths[i];
        EXPECT_TRUE(near(at(img, 100 * scale + 1, 100 * scale + 1), kSky)) << widths[i];
        // Ink must be dark in all three channels, which keeps the blue square out of the count.
        ink[i] = count(img, [](const Vec4& p) { return p.r < 0.5f && p.g < 0.5f && p.b < 0.5f; });
    }
    // The label's ink scales with the canvas too: by area, about the square of the scale.
    EXPECT_GT(ink[1], 400);
    // At half the scale about a quarter of the ink is expected, so 400 pixels would become about
    // 100. The bounds of 60 and 160 allow for smoothed glyph edges, yet reject text that did not
    // shrink.
    EXPECT_GT(ink[0], ink[1] * 0.15);
    EXPECT_LT(ink[0], ink[1] * 0.4);
}

// Compares three shots of one field: empty, just typed into, and 36 steps later. The field covers
// x 10 to 310 and y 22 to 78, so x = 11 falls on its frame and (200, 50) on its bare face.
TEST(WidgetRender, AFocusedFieldShowsItsTextAndABlinkingCaret) {
    RenderFixture fx;
    fx.width = 320;
    fx.height = 100;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        GameObject& canvas = addCanvas(s);
        InputField& f = ui::inputField(canvas, "Field", "Type a name");
        ui::rectOf(f).place({0.5f, 0.5f}, {300, 56}, {0, 0});
    });
    // Two thresholds separate the texts: dark finds typed text and the caret but not the grey
    // placeholder, while ink finds anything clearly off the white face.
    auto dark = [](const Vec4& p) { return p.r < 0.3f && p.g < 0.3f && p.b < 0.3f; };
    auto ink = [](const Vec4& p) { return p.r < 0.9f; };
    // Where the placeholder's later words are, beyond the end of the text typed below.
    const UiRect tail{Vec2(90, 30), Vec2(140, 70)};
    Image img = fx.shot();
    EXPECT_TRUE(near(at(img, 200, 50), Vec4(1))) << "the field's face";
    EXPECT_FALSE(near(at(img, 11, 50), Vec4(1))) << "its frame";
    EXPECT_GT(count(img, ink, tail), 20) << "the placeholder";
    EXPECT_EQ(count(img, dark), 0) << "the placeholder is grey";

    auto& field = *fx.scene().find("Field")->getComponent<InputField>();
    // The tap gives the field the focus, which the text input after it relies on, so the test
    // stops here if it fails.
    ASSERT_TRUE(fx.engine->eventSystem().tap(field.gameObject()));
    fx.engine->eventSystem().textInput("town");
    fx.engine->step();
    img = fx.shot();
    const int withCaret = count(img, dark);
    EXPECT_GT(withCaret, 30) << "the typed text";
    EXPECT_EQ(count(img, ink, tail), 0) << "no placeholder with the text";
    for (int i = 0; i < 36; ++i) fx.engine->step();  // 0.6 s: the caret's off half
    const int withoutCaret = count(fx.shot(), dark);
    // The text is the same in both shots, so the difference in dark pixels is the caret alone.
    EXPECT_GT(withCaret - withoutCaret, 20) << "the caret is a bar as tall as the text";
}
