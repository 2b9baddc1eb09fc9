// Where widgets land: rectangles from anchors, the canvas scaler, layout groups, content sized
// to its children, scroll offsets and clips; the topmost hit; the overlap check of screens.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

// Coordinates are compared within 0.001, which absorbs float rounding from scaling and anchor
// sums; the text in what tells which case of a table failed.
void expectRect(const UiRect& r, Vec2 min, Vec2 max, const std::string& what) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f) << what;
    EXPECT_NEAR(r.min.y, min.y, 1e-3f) << what;
    EXPECT_NEAR(r.max.x, max.x, 1e-3f) << what;
    EXPECT_NEAR(r.max.y, max.y, 1e-3f) << what;
}

// The three-argument place() uses the anchor as the pivot as well: a 64 × 64 widget anchored at
// {0, 1} covers x 0..64 directly below the top edge of its parent. The parent must already belong
// to a scene.
GameObject& widget(GameObject& parent, const std::string& name, Vec2 size, Vec2 anchor = {0.5f, 0.5f},
                   Vec2 position = {0, 0}) {
    GameObject& g = parent.scene()->createObject(name, &parent);
    g.addComponent<RectTransform>().place(anchor, size, position);
    return g;
}

// Without the scaler one canvas unit is one pixel, so expected values can be read straight off the
// screen size.
GameObject& canvasOf(Scene& s, int sortingOrder = 0, bool scaled = false) {
    GameObject& c = s.createObject("Canvas");
    c.addComponent<Canvas>().sortingOrder = sortingOrder;
    if (scaled) c.addComponent<CanvasScaler>();
    return c;
}

// A screen built by `build`, laid out at `size`.
struct LayoutFixture {
    EngineFixture fx;
    // The size is set before the screen starts, and one frame runs so that the tests begin after a
    // first update.
    explicit LayoutFixture(std::function<void(Scene&)> build, Vec2 size = {576, 1024}) {
        fx.screenSize = size;
        fx.screens.add("s", std::move(build));
        fx.start("s");
        fx.frames(1);
    }
    // Computed anew on each call, so a change to a widget shows in the next query without running
    // a frame.
    UiLayout layout() { return UiLayout::compute(fx.scene(), fx.screenSize); }
    GameObject& find(const std::string& name) { return *fx.scene().find(name); }
    UiRect rect(const std::string& name) {
        // The layout stays in a local because w comes from it; the rectangle is returned by value.
        // A widget with no place in the layout, such as an inactive one, gives a default
        // rectangle.
        const UiLayout l = layout();
        const PlacedWidget* w = l.find(find(name));
        return w ? w->rect : UiRect{};
    }
};

}  // namespace

// The anchors pick a region of the parent, sizeDelta is added to that region's size, and the pivot
// fixes which point of the result sits at the anchor point plus the position. For the top bar the
// region is 200 × 0 at y 450; adding {0, 60} gives 200 × 60, and the pivot at the top, moved by
// -10, puts y at 380..440.
TEST(UiLayout, PlacesRectanglesFromAnchorsPivotPositionAndSize) {
    struct Case {
        const char* what;
        Vec2 anchorMin, anchorMax, pivot, position, size;
        Vec2 min, max;
    };
    const UiRect parent{Vec2(100, 50), Vec2(300, 450)};  // 200 × 400
    const Case cases[] = {
        {"centred point anchor", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 20}, {180, 240}, {220, 260}},
        {"offset from the anchor", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -5}, {40, 20}, {190, 235}, {230, 255}},
        {"pivot at the bottom left", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {40, 20}, {105, 55}, {145, 75}},
        {"pivot at the top right", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {40, 20}, {260, 430}, {300, 450}},
        {"stretched over the parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50}, {300, 450}},
        {"stretched with an inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {110, 70}, {290, 430}},
        {"bottom strip", {0, 0}, {1, 0.25f}, {0.5f, 0}, {0, 0}, {0, 0}, {100, 50}, {300, 150}},
        {"top bar, pivot top, stretched across", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 60}, {100, 380}, {300, 440}},
    };
    for (const Case& c : cases) {
        RectTransform rt;
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.position;
        rt.sizeDelta = c.size;
        expectRect(placeRect(parent, rt), c.min, c.max, c.what);
    }
    // The helpers say the same with fewer words.
    RectTransform inset;
    // The insets run left, bottom, right, top: 100 + 10, 50 + 20, 300 - 30, 450 - 40.
    inset.stretch(10, 20, 30, 40);
    expectRect(placeRect(parent, inset), {110, 70}, {270, 410}, "stretch with insets");
    RectTransform corner;
    corner.place({1, 0}, {1, 0}, {50, 30}, {-8, 8});
    expectRect(placeRect(parent, corner), {242, 58}, {292, 88}, "bottom-right corner");
}

// The reference is 576 × 1024. Expand takes the smaller of the width and height ratios, so the
// whole reference fits: 1024 × 576 gives 1.78 and 0.5625, and 0.5625 wins. Shrink takes the
// larger. Matching blends the two on a logarithmic scale: 1152 × 512 gives 2 and 0.5, whose
// geometric mean is 1, where a plain average would be 1.25.
TEST(UiLayout, TheCanvasScalerFitsTheReferenceToTheScreen) {
    struct Case {
        const char* what;
        Vec2 screen;
        CanvasScaler::ScreenMatchMode mode;
        float match;
        float scale;
    };
    using M = CanvasScaler::ScreenMatchMode;
    const Case cases[] = {
        {"the reference itself", {576, 1024}, M::Expand, 0, 1},
        {"half the reference", {288, 512}, M::Expand, 0, 0.5f},
        {"a taller phone fits the width", {576, 1280}, M::Expand, 0, 1},
        {"a wider window fits the height", {1152, 1024}, M::Expand, 0, 1},
        {"landscape fits the height", {1024, 576}, M::Expand, 0, 0.5625f},
        {"landscape matched by width", {1024, 576}, M::MatchWidthOrHeight, 0, 1024.0f / 576},
        {"landscape matched by height", {1024, 576}, M::MatchWidthOrHeight, 1, 0.5625f},
        {"halfway between, geometrically", {1152, 512}, M::MatchWidthOrHeight, 0.5f, 1},
        {"shrink takes the larger ratio", {1024, 576}, M::Shrink, 0, 1024.0f / 576},
    };
    for (const Case& c : cases) {
        CanvasScaler s;
        s.screenMatchMode = c.mode;
        s.matchWidthOrHeight = c.match;
        EXPECT_NEAR(s.scaleFor(c.screen), c.scale, 1e-4f) << c.what;
    }
    CanvasScaler constant;
    constant.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    constant.scaleFactor = 2;
    EXPECT_FLOAT_EQ(constant.scaleFor({100, 100}), 2);

    // On a half-size screen a widget anchored top right keeps its place and halves in pixels.
    LayoutFixture fx(
        [](Scene& s) {
            GameObject& c = canvasOf(s, 0, true);
            ui::rectOf(widget(c, "Corner", {100, 50})).place({1, 1}, {0.5f, 0.5f}, {100, 50}, {-60, -35});
        },
        {288, 512});
    // In canvas units the centre lies at 576 - 60 = 516 and 1024 - 35 = 989, so the widget covers
    // 466..566 by 964..1014; half of that is 233..283 by 482..507 pixels.
    expectRect(fx.rect("Corner"), {288 - 55, 512 - 30}, {288 - 5, 512 - 5}, "scaled corner widget");
    EXPECT_FLOAT_EQ(ui::rectOf(fx.find("Corner")).canvasScale(), 0.5f);
    EXPECT_NEAR(ui::rectOf(fx.find("Corner")).rectSize().x, 100, 1e-3f) << "recorded size is in canvas units";
}

TEST(UiLayout, LayoutGroupsPlaceTheirActiveChildren) {
    LayoutFixture fx(
        [](Scene& s) {
            GameObject& c = canvasOf(s);  // 576 × 1024, one unit a pixel
            // A grid: 3 columns fit 64 + 2; the hidden child takes no cell.
            GameObject& grid = widget(c, "Grid", {64, 64}, {0, 1});  // x 0..64 at the top
            // Three cells of 20 and two gaps of 2 fill the 64 exactly. The children's own 5 × 5 is
            // replaced by the cell size.
            auto& g = grid.addComponent<GridLayoutGroup>();
            g.cellSize = {20, 10};
            g.spacing = {2, 1};
            for (const char* name : {"G0", "Hidden", "G1", "G2", "G3"}) widget(grid, name, {5, 5});
            // Hidden sits between G0 and G1: if it took a cell, G1 would start at x 44 instead of
            // 22.
            s.find("Hidden")->setActive(false);
            // A column: children as wide as it, their own heights, from the top.
            GameObject& column = widget(c, "Column", {40, 64}, {0, 1}, {100, 0});  // x 100..140
            // C1 starts below C0's 10 and the gap of 2, so it spans 12 to 32 units under the top.
            column.addComponent<VerticalLayoutGroup>().spacing = 2;
            widget(column, "C0", {5, 10});
            widget(column, "C1", {5, 20});
            // A row of five equal buttons across 500 with padding and spacing.
            GameObject& row = widget(c, "Row", {500, 60}, {0.5f, 0.5f});
            auto& h = row.addComponent<HorizontalLayoutGroup>();
            h.padding = RectOffset{10, 10, 5, 5};
            h.spacing = 5;
            h.childForceExpandWidth = true;
            // The buttons have no size of their own; forced expansion shares out the 460 left
            // after padding and gaps, 92 for each.
            for (int i = 0; i < 5; ++i) widget(row, "R" + std::to_string(i), {0, 0});
            // A centred row that does not fill its box; one child sized by a LayoutElement, one
            // left out of the layout.
            GameObject& centred = widget(c, "Centred", {300, 40}, {0.5f, 0}, {0, 100});
            auto& ch = centred.addComponent<HorizontalLayoutGroup>();
            ch.childAlignment = TextAnchor::MiddleCenter;
            // Without forced height the children keep their own 20 and 30 and are centred in the
            // 40: y 110..130 and 105..135.
            ch.childForceExpandHeight = false;
            widget(centred, "K0", {50, 20});
            // The preferred width of 70 takes precedence over the widget's own 10, while its
            // height of 30 stays.
            widget(centred, "K1", {10, 30}).addComponent<LayoutElement>().preferredWidth = 70;
            auto& free = widget(centred, "Free", {8, 8}, {0, 0}, {4, 4});
            free.addComponent<LayoutElement>().ignoreLayout = true;
            // Two fixed columns, the block centred.
            GameObject& two = widget(c, "Two", {300, 300}, {0.5f, 1}, {0, -400});
            auto& tg = two.addComponent<GridLayoutGroup>();
            tg.cellSize = {100, 50};
            tg.spacing = {20, 10};
            tg.constraintCount = 2;
            // Centring applies to the two-column block: T2, alone in the second row, stays under
            // T0 and is not centred itself.
            tg.childAlignment = TextAnchor::UpperCenter;
            for (int i = 0; i < 3; ++i) widget(two, "T" + std::to_string(i), {1, 1});
        });
    const UiLayout l = fx.layout();
    std::map<std::string, UiRect> rects;
    for (const PlacedWidget& w : l.widgets()) rects[w.object->name()] = w.rect;
    EXPECT_EQ(rects.count("Hidden"), 0u);
    struct Case {
        const char* name;
        Vec2 min, max;
    };
    const float top = 1024;
    const Case cases[] = {
        {"G0", {0, top - 10}, {20, top}},
        {"G1", {22, top - 10}, {42, top}},
        {"G2", {44, top - 10}, {64, top}},
        {"G3", {0, top - 21}, {20, top - 11}},
        {"C0", {100, top - 10}, {140, top}},
        {"C1", {100, top - 32}, {140, top - 12}},
        // Row: x 38..538, inner 48..528 (480), four gaps of 5: each 92 wide, y 482..542 inset 5.
        {"R0", {48, 487}, {140, 537}},
        {"R4", {436, 487}, {528, 537}},
        // Centred: 300 wide at x 138..438; children 50 + 70 = 120, starting at 138 + 90.
        {"K0", {228, 110}, {278, 130}},
        {"K1", {278, 105}, {348, 135}},
        {"Free", {142, 104}, {150, 112}},
        // Two columns of 100 and a gap of 20 centred in 300: x 138 + 40 = 178; from y 624 down.
        {"T0", {178, 574}, {278, 624}},
        {"T1", {298, 574}, {398, 624}},
        {"T2", {178, 514}, {278, 564}},
    };
    for (const Case& c : cases) {
        // Checked first because operator[] on the map would insert a default rectangle for a
        // missing name.
        ASSERT_EQ(rects.count(c.name), 1u) << c.name;
        expectRect(rects[c.name], c.min, c.max, c.name);
    }
}

TEST(UiLayout, ScrollContentGrowsWithItsRowsScrollsAndIsClippedByItsViewport) {
    LayoutFixture fx([](Scene& s) {
        GameObject& c = canvasOf(s);
        // The last argument is the gap between rows, the 9 × 10 in the sum below.
        ScrollRect& list = ui::scrollView(c, "List", ui::ScrollAxis::Vertical, 10);
        ui::rectOf(list).place({0.5f, 0.5f}, {200, 312}, {0, 0});  // y 356..668; viewport inset 6
        auto& column = *list.content->getComponent<VerticalLayoutGroup>();
        column.padding = RectOffset{0, 0, 4, 4};
        for (int i = 0; i < 10; ++i) ui::button(*list.content, "Row" + std::to_string(i), "Row")
                                         .gameObject().getComponent<RectTransform>()->sizeDelta = {0, 50};
    });
    auto& scroll = *fx.find("List").getComponent<ScrollRect>();
    // Content: 4 + 10 × 50 + 9 × 10 + 4 = 598 tall; viewport 300.
    const UiRect viewport = fx.rect("Viewport");
    expectRect(viewport, {194, 362}, {382, 662}, "viewport");
    UiRect content = fx.rect("Content");
    EXPECT_NEAR(content.size().y, 598, 1e-3f);
    EXPECT_NEAR(content.max.y, viewport.max.y, 1e-3f) << "at the top to begin with";
    EXPECT_NEAR(scroll.scrollRange().y, 298, 1e-3f);

    // The part of a widget left after clipping, taken from a new layout so that it follows the
    // scroll position.
    auto visibleOf = [&](const std::string& name) {
        const UiLayout l = fx.layout();
        return l.find(fx.find(name))->visible();
    };
    EXPECT_FALSE(visibleOf("Row0").empty());
    EXPECT_TRUE(visibleOf("Row9").empty()) << "rows below the viewport are clipped away";
    EXPECT_NEAR(visibleOf("Row5").min.y, viewport.min.y, 1e-3f) << "a row on the edge is cut at the viewport";

    // Normalized y runs from 1 at the top of the list to 0 at the bottom.
    scroll.setNormalizedPosition({0, 0});
    content = fx.rect("Content");
    EXPECT_NEAR(content.min.y, viewport.min.y, 1e-3f) << "at the bottom";
    EXPECT_TRUE(visibleOf("Row0").empty());
    EXPECT_FALSE(visibleOf("Row9").empty());

    // Scrolling by distance is clamped to the content; dragging moves with the pointer.
    scroll.setNormalizedPosition({0, 1});
    // A positive distance moves down the list; 149 is half the range of 298, so the position goes
    // from 1 to 0.5.
    scroll.scrollContentBy({0, 149});
    EXPECT_NEAR(scroll.normalizedPosition.y, 0.5f, 1e-4f);
    scroll.scrollContentBy({0, 10000});
    EXPECT_FLOAT_EQ(scroll.normalizedPosition.y, 0);
    scroll.scrollContentBy({0, -10000});
    EXPECT_FLOAT_EQ(scroll.normalizedPosition.y, 1);
    scroll.onScroll({0, -1});  // the wheel towards the user: further down the list
    EXPECT_LT(scroll.normalizedPosition.y, 1);
}

TEST(UiLayout, TheHitIsTheTopmostWidgetTakingThePointerSeenThroughItsClip) {
    LayoutFixture fx(
        [](Scene& s) {
            GameObject& canvas = canvasOf(s);  // 64 × 64
            GameObject& under = widget(canvas, "Under", {0, 0});
            ui::rectOf(under).stretch();
            under.addComponent<UiImage>();
            under.addComponent<Button>();
            GameObject& over = widget(canvas, "Over", {0, 0});
            // Over takes the left half of the canvas, x 0..32 at full height; as the later sibling
            // it lies above Under there.
            ui::rectOf(over).anchorMax = Vec2(0.5f, 1);
            ui::rectOf(over).anchorMin = Vec2(0, 0);
            over.addComponent<UiImage>();
            over.addComponent<Button>();
            // A label over both lets the pointer through; a masked-away image takes nothing.
            widget(canvas, "Label", {64, 64}).addComponent<Text>().text = "x";
            GameObject& mask = widget(canvas, "Mask", {10, 10}, {0, 0}, {5, 5});
            mask.addComponent<RectMask>();
            // The mask covers 5..15 both ways and its centre is {10, 10}; 30 further on, the child
            // covers 30..50, entirely outside.
            widget(mask, "Outside", {20, 20}, {0.5f, 0.5f}, {30, 30}).addComponent<UiImage>();
        },
        {64, 64});
    const UiLayout l = fx.layout();
    auto hit = [&](Vec2 p) {
        const PlacedWidget* w = l.hit(p);
        return w ? w->object->name() : std::string("-");
    };
    EXPECT_EQ(hit({10, 10}), "Over") << "a mask without a graphic takes nothing itself";
    EXPECT_EQ(hit({20, 40}), "Over");
    EXPECT_EQ(hit({50, 10}), "Under");
    EXPECT_EQ(hit({70, 10}), "-");
    EXPECT_EQ(hit({40, 40}), "Under") << "the mask's child outside it takes nothing there";
    // A switched-off button still covers what is under it; a hidden one does not.
    fx.find("Over").getComponent<Button>()->interactable = false;
    // The layout in l was computed before the change, so a new one is needed. The temporary lives
    // until the end of the full expression, which keeps the hit widget readable.
    EXPECT_EQ(UiLayout::compute(fx.fx.scene(), {64, 64}).hit({20, 40})->object->name(), "Over");
    fx.find("Over").setActive(false);
    EXPECT_EQ(UiLayout::compute(fx.fx.scene(), {64, 64}).hit({20, 40})->object->name(), "Under");
}

TEST(UiLayout, TheOverlapCheckFindsInputWidgetsOnTopOfEachOther) {
    LayoutFixture fx([](Scene& s) {
        GameObject& c = canvasOf(s);
        // Save covers 208..368 by 484..540. Name, centred 80 to the right and 20 up, covers
        // 288..448 by 504..560, so they share 288..368 by 504..540, the numbers in the
        // description.
        ui::rectOf(ui::button(c, "Save", "Save")).place({0.5f, 0.5f}, {160, 56}, {0, 0});
        // Planted: a field over half of the button.
        ui::rectOf(ui::inputField(c, "Name", "Name")).place({0.5f, 0.5f}, {160, 56}, {80, 20});
        // Touching edges are no overlap.
        ui::rectOf(ui::button(c, "Next", "Next")).place({0.5f, 0.5f}, {160, 56}, {0, -56});
        // A button inside a panel of a list: parents and children do not count.
        ScrollRect& list = ui::scrollView(c, "List", ui::ScrollAxis::Vertical);
        ui::rectOf(list).place({0.5f, 0}, {300, 200}, {0, 150});
        // Eight rows of 56 need at least 448 in a list 200 high, so unclipped they would reach
        // down across the bar at y 24..72.
        for (int i = 0; i < 8; ++i)
            ui::rectOf(ui::button(*list.content, "Row" + std::to_string(i), "Row")).sizeDelta = {0, 56};
        // Scrolled-away rows lie under the bar below the list, but are clipped: no overlap.
        ui::rectOf(ui::button(c, "Bar", "Bar")).place({0.5f, 0}, {300, 48}, {0, 24});
        // A dialog marked as covering, and a layer above: both meant to cover.
        GameObject& dialog = ui::object(c, "Dialog");
        ui::rectOf(dialog).overlay = true;
        // Ok covers 218..318 by 424..480 and so lies over Next, which spans 208..368 by 428..484;
        // the overlay flag keeps the pair out of the result.
        ui::rectOf(ui::button(dialog, "Ok", "Ok")).place({0.5f, 0.5f}, {100, 56}, {-20, -60});
        GameObject& top = canvasOf(s, 5);
        top.setName("Top");
        // Close covers 278..378 by 424..480, over both Next and Ok, but on a canvas with a higher
        // sorting order.
        ui::rectOf(ui::button(top, "Close", "Close")).place({0.5f, 0.5f}, {100, 56}, {40, -60});
    });
    const auto overlaps = findInputOverlaps(fx.layout());
    ASSERT_EQ(overlaps.size(), 1u) << (overlaps.size() > 1 ? overlaps[1].describe() : "");
    // Name was added to the canvas after Save and so counts as the upper one.
    EXPECT_EQ(overlaps[0].lower, &fx.find("Save"));
    EXPECT_EQ(overlaps[0].upper, &fx.find("Name"));
    EXPECT_EQ(overlaps[0].describe(), "'Canvas/Name' overlaps 'Canvas/Save' at 288,504 .. 368,540");

    fx.find("Name").setActive(false);
    EXPECT_TRUE(findInputOverlaps(fx.layout()).empty()) << "a hidden widget overlaps nothing";
}
