/*
 * Checks two steps behind widget drawing on plain values, with no window or scene: placing a
 * rectangle inside its parent's and turning UTF-8 bytes into code points. Each test calls its
 * function directly and shares no state with the other. The rectangles come from a table whose row
 * names appear in a failure message.
 */
#include <gtest/gtest.h>

#include "platform/render_gl/glyph_atlas.h"
#include "platform/render_gl/widget_layout.h"

using namespace engine;
using platform::render_gl::decodeUtf8;
using platform::render_gl::placeRect;
using platform::render_gl::WidgetRect;

TEST(WidgetLayout, PlacesRectanglesFromAnchorsPivotPositionAndSize) {
    struct Case {
        const char* what;
        Vec2 anchorMin, anchorMax, pivot, position, size;
        Vec2 min, max;
    };
    const WidgetRect parent{Vec2(100, 50), Vec2(300, 450)};  // 200 × 400
    // In the offset row the anchor point (200, 250) moves to (210, 245), and half of 40 × 20 on
    // each side gives (190, 235) to (230, 255). Where the anchors lie apart, the size adds to the
    // span between them: the inset is 200 - 20 = 180 wide.
    const Case cases[] = {
        {"centred point anchor", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 20}, {180, 240}, {220, 260}},
        {"offset from the anchor", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -5}, {40, 20}, {190, 235}, {230, 255}},
        {"pivot at the bottom left", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {40, 20}, {105, 55}, {145, 75}},
        {"pivot at the top right", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {40, 20}, {260, 430}, {300, 450}},
        {"stretched over the parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50}, {300, 450}},
        {"stretched with an inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {110, 70}, {290, 430}},
        {"bottom strip", {0, 0}, {1, 0.25f}, {0.5f, 0}, {0, 0}, {0, 0}, {100, 50}, {300, 150}},
    };
    for (const Case& c : cases) {
        RectTransform rt;
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.position;
        rt.sizeDelta = c.size;
        const WidgetRect r = placeRect(parent, rt);
        EXPECT_FLOAT_EQ(r.min.x, c.min.x) << c.what;
        EXPECT_FLOAT_EQ(r.min.y, c.min.y) << c.what;
        EXPECT_FLOAT_EQ(r.max.x, c.max.x) << c.what;
        EXPECT_FLOAT_EQ(r.max.y, c.max.y) << c.what;
    }
}

TEST(WidgetLayout, DecodesUtf8AndReplacesMalformedBytes) {
    EXPECT_EQ(decodeUtf8("Ab"), (std::vector<uint32_t>{'A', 'b'}));
    EXPECT_EQ(decodeUtf8("\xC3\xA9"), (std::vector<uint32_t>{0xE9}));               // é
    EXPECT_EQ(decodeUtf8("\xE2\x82\xAC"), (std::vector<uint32_t>{0x20AC}));         // €
    EXPECT_EQ(decodeUtf8("\xC3"), (std::vector<uint32_t>{0xFFFD})) << "truncated at the end";
    // The byte after a broken sequence is decoded on its own, not swallowed with it.
    EXPECT_EQ(decodeUtf8("\xC3x"), (std::vector<uint32_t>{0xFFFD, 'x'})) << "bad continuation";
    // The literal is split because 'a' is a hex digit and would otherwise join the escape.
    EXPECT_EQ(decodeUtf8("\xFF" "a"), (std::vector<uint32_t>{0xFFFD, 'a'}));
}
