// The widget gallery at the reference size: nothing that takes input overlaps, and it survives
// being used (typing, dragging, scrolling, a drop-down open over the rest). With PLOVIK_SHOT_DIR
// set, the frames are written there as PNG files to look at.
#include <cstdlib>

#include "tests/platform_render/render_fixture.h"
#include "tests/platform_render/widget_gallery.h"

using namespace engine;
using namespace render_test;

namespace {

void keep(const Image& img, const char* name) {
    const char* dir = std::getenv("PLOVIK_SHOT_DIR");
    if (!dir || !*dir) return;
    auto png = encodePng(img);
    ASSERT_TRUE(png);
    ASSERT_TRUE(files::writeFileAtomic(std::filesystem::path(dir) / name, *png));
}

}  // namespace

TEST(WidgetGallery, EveryWidgetKindShowsAndWorksWithoutOverlaps) {
    RenderFixture fx;
    fx.width = 576;
    fx.height = 1024;
    START_OR_SKIP(fx, buildWidgetGallery);
    EventSystem& events = fx.engine->eventSystem();
    Image img = fx.shot();
    keep(img, "gallery.png");
    for (const InputOverlap& o : findInputOverlaps(events.layout())) ADD_FAILURE() << o.describe();

    // Use it: type into a field, drag the slider, scroll both lists, open the drop-down.
    Scene& s = fx.scene();
    ASSERT_TRUE(events.tap(*s.find("EmptyField")));
    events.textInput("harbour");
    const UiRect slider = ui::rectOf(*s.find("Handle Slide Area")).screenRect();
    events.pointerDown(Vec2(slider.min.x + slider.size().x * 0.35f, slider.center().y));
    events.pointerMove(Vec2(slider.min.x + slider.size().x * 0.8f, slider.center().y));
    events.pointerUp(Vec2(slider.min.x + slider.size().x * 0.8f, slider.center().y));
    EXPECT_NEAR(s.find("Slider")->getComponent<Slider>()->value(), 80, 0.5f);
    events.wheel(ui::rectOf(*s.find("List")).screenRect().center(), Vec2(0, -2));
    const Vec2 strip = ui::rectOf(*s.find("Strip")).screenRect().center();
    events.pointerDown(strip);
    events.pointerMove(strip - Vec2(60, 0));
    events.pointerMove(strip - Vec2(120, 0));
    events.pointerUp(strip - Vec2(120, 0));
    EXPECT_GT(s.find("Strip")->getComponent<ScrollRect>()->normalizedPosition.x, 0.1f);
    EXPECT_LT(s.find("List")->getComponent<ScrollRect>()->normalizedPosition.y, 1.0f);
    ASSERT_TRUE(events.tap(*s.find("Dropdown")));
    ASSERT_TRUE(s.find("Dropdown")->getComponent<Dropdown>()->isExpanded());
    fx.engine->step();
    img = fx.shot();
    keep(img, "gallery_used.png");
    EXPECT_EQ(s.find("EmptyField")->getComponent<InputField>()->text(), "harbour");
    for (const InputOverlap& o : findInputOverlaps(events.layout())) ADD_FAILURE() << o.describe();
    // The open list lies over the scroll view below the drop-down and takes the pointer there.
    const UiRect list = ui::rectOf(*s.find("Dropdown List")).screenRect();
    ASSERT_FALSE(list.empty());
    GameObject* top = events.widgetAt(list.center());
    ASSERT_NE(top, nullptr);
    EXPECT_NE(objectPath(*top).find("Dropdown List"), std::string::npos) << objectPath(*top);
}
