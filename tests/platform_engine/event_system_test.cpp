// Pointer and keyboard routing: widgets first (topmost, through their clips), bubbling to the
// handler of each kind, then the 3D side; focus and typing; pop-ups; where a tap lands and why it
// cannot.
#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"
#include "platform/engine/primitives.h"
#include "tests/support/main_camera.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

// Logs the pointer events its object receives.
class PointerLog : public Component {
public:
    std::vector<std::string> seen;
    void onPointerDown(const PointerEvent&) override { seen.push_back("down"); }
    void onPointerUp(const PointerEvent&) override { seen.push_back("up"); }
    void onPointerClick(const PointerEvent&) override { seen.push_back("click"); }
};

// A 576 × 1024 screen (one unit a pixel) with a camera on a cube behind the widgets:
//   Save   button at the top left          Name  field beside it
//   List   scroll view of 10 rows of 50 in the middle (4 shown)
//   Volume slider at the bottom            Mode  drop-down above it
//   Shield panel (an image, no handler) over the cube's lower right corner
struct RoutingFixture {
    int saves = 0;
    std::vector<int> rowClicks;
    std::vector<std::string> ended;
    EngineFixture fx;  // last: the screen (and its listeners) goes before what they write to

    RoutingFixture() {
        fx.screenSize = {576, 1024};
        fx.screens.add("s", [this](Scene& s) {
            testsupport::addMainCamera(s, Vec3(0, 0, -3));
            GameObject& cube = createPrimitive(s, PrimitiveType::Cube);
            cube.addComponent<PointerLog>();
            GameObject& c = s.createObject("Canvas");
            c.addComponent<Canvas>();
            Button& save = ui::button(c, "Save", "Save");
            ui::rectOf(save).place({0, 1}, {160, 56}, {10, -10});  // x 10..170, y 958..1014
            save.onClick.addListener([this] { ++saves; });
            InputField& name = ui::inputField(c, "Name", "Scene name");
            ui::rectOf(name).place({1, 1}, {300, 56}, {-10, -10});  // x 266..566
            name.onEndEdit.addListener([this](const std::string& t) { ended.push_back(t); });
            ScrollRect& list = ui::scrollView(c, "List", ui::ScrollAxis::Vertical, 0);
            ui::rectOf(list).place({0.5f, 1}, {300, 212}, {0, -200});  // x 138..438, y 612..824
            for (int i = 0; i < 10; ++i) {
                Button& row = ui::button(*list.content, "Row" + std::to_string(i), "Row");
                ui::rectOf(row).sizeDelta = {0, 50};
                row.onClick.addListener([this, i] { rowClicks.push_back(i); });
            }
            Slider& volume = ui::slider(c, "Volume", 0, 10, 5);
            ui::rectOf(volume).place({0.5f, 0}, {330, 44}, {0, 40});  // x 123..453, y 40..84
            Dropdown& mode = ui::dropdown(c, "Mode", {"Walk", "Run", "Fly"});
            ui::rectOf(mode).place({0.5f, 0}, {300, 56}, {0, 120});  // x 138..438, y 120..176
            UiImage& shield = ui::panel(c, "Shield");
            ui::rectOf(shield).place({0.5f, 0.5f}, {100, 100}, {150, -150});  // x 388..488, y 312..412
        });
        fx.start("s");
        fx.frames(1);
    }
    EventSystem& events() { return fx.engine->eventSystem(); }
    GameObject& find(const std::string& n) { return *fx.scene().find(n); }
    void click(Vec2 p) {
        events().pointerDown(p);
        events().pointerUp(p);
    }
    void drag(Vec2 from, Vec2 to, int steps = 4) {
        events().pointerDown(from);
        for (int i = 1; i <= steps; ++i) events().pointerMove(from + (to - from) * (static_cast<float>(i) / steps));
        events().pointerUp(to);
    }
    // Where the object is now (a layout pass records every widget's rectangle).
    Vec2 centreOf(const std::string& n) {
        (void)events().layout();
        return ui::rectOf(find(n)).screenRect().center();
    }
    std::vector<std::string>& cubeLog() { return find("Cube").getComponent<PointerLog>()->seen; }
};

}  // namespace

TEST(EventSystem, AClickPressesTheButtonUnderItAndNothingBehindIt) {
    RoutingFixture r;
    r.click({90, 980});
    EXPECT_EQ(r.saves, 1);
    // Released beside the button: no click.
    r.events().pointerDown({90, 980});
    r.events().pointerUp({300, 500});
    EXPECT_EQ(r.saves, 1);
    // Through the shielding panel the cube behind it gets nothing; beside the panel it does.
    const Vec3 edge = Camera::main(r.fx.scene())->worldToScreenPoint(Vec3(0.45f, -0.45f, -0.5f));
    ASSERT_EQ(r.events().widgetAt({edge.x, edge.y}), &r.find("Shield"));
    ASSERT_EQ(r.events().world().pick({edge.x, edge.y}), &r.find("Cube"));
    r.click({edge.x, edge.y});
    EXPECT_TRUE(r.cubeLog().empty());
    EXPECT_FALSE(r.fx.engine->input().getMouseButton(0)) << "a press on a widget is not Input's";
    r.click({288, 512});
    EXPECT_EQ(r.cubeLog(), (std::vector<std::string>{"down", "up", "click"}));
}

TEST(EventSystem, ScrollViewsScrollByDragAndWheelAndTheirHiddenRowsTakeNothing) {
    RoutingFixture r;
    auto& scroll = *r.find("List").getComponent<ScrollRect>();
    // Row 8 is below the viewport: a click there lands on whatever is under the list's edge.
    const Vec2 row8 = r.centreOf("Row8");
    ASSERT_LT(row8.y, 612);
    r.click(row8);
    EXPECT_TRUE(r.rowClicks.empty());
    // A small wobble is still a click on the row; a longer drag scrolls and clicks nothing.
    r.drag(r.centreOf("Row1"), r.centreOf("Row1") + Vec2(0, 6));
    EXPECT_EQ(r.rowClicks, std::vector<int>{1});
    r.drag(r.centreOf("Row1"), r.centreOf("Row1") + Vec2(0, 150));
    EXPECT_EQ(r.rowClicks, std::vector<int>{1});
    EXPECT_NEAR(scroll.scrollRange().y, 300, 1e-3f);
    EXPECT_NEAR(scroll.normalizedPosition.y, 0.5f, 1e-3f) << "the content follows the pointer, 150 of 300";
    // The wheel towards the user scrolls on down, clamped at the end; row 8 then takes the click.
    r.events().wheel(r.centreOf("List"), {0, -5});
    EXPECT_FLOAT_EQ(scroll.normalizedPosition.y, 0);
    r.click(r.centreOf("Row8"));
    EXPECT_EQ(r.rowClicks, (std::vector<int>{1, 8}));
    // Over the list the wheel is the list's, elsewhere it is Input's.
    r.events().wheel(r.centreOf("List"), {0, 10});
    EXPECT_FLOAT_EQ(scroll.normalizedPosition.y, 1);
    EXPECT_EQ(r.fx.engine->input().mouseScrollDelta(), Vec2(0, 0));
    r.events().wheel({288, 400}, {0, -2});
    EXPECT_EQ(r.fx.engine->input().mouseScrollDelta(), Vec2(0, -2));
}

TEST(EventSystem, SlidersFollowThePointerWithinTheirRange) {
    RoutingFixture r;
    auto& volume = *r.find("Volume").getComponent<Slider>();
    std::vector<float> seen;
    volume.onValueChanged.addListener([&](float v) { seen.push_back(v); });
    // The handle travels x 138..438 (the slider inset by the handle's radius).
    (void)r.events().layout();
    const UiRect track = ui::rectOf(r.find("Handle Slide Area")).screenRect();
    EXPECT_FLOAT_EQ(track.min.x, 138);
    EXPECT_FLOAT_EQ(track.max.x, 438);
    r.events().pointerDown({138 + 75, 60});
    EXPECT_NEAR(volume.value(), 2.5f, 1e-4f);
    r.events().pointerMove({438 + 200, 300});
    EXPECT_FLOAT_EQ(volume.value(), 10) << "clamped, and dragged even off the slider";
    r.events().pointerUp({438 + 200, 300});
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FLOAT_EQ(r.centreOf("Handle").x, 438) << "the handle sits at the value";
}

TEST(EventSystem, AFocusedFieldTakesTheTypingAndEndsItsEdit) {
    RoutingFixture r;
    auto& field = *r.find("Name").getComponent<InputField>();
    Input& in = r.fx.engine->input();
    EXPECT_FALSE(r.events().keyDown(Key::A)) << "no field has the focus";
    r.click(r.centreOf("Name"));
    ASSERT_TRUE(field.isFocused());
    r.events().textInput("caf\xC3\xA9");
    EXPECT_EQ(field.text(), "caf\xC3\xA9");
    EXPECT_TRUE(r.events().keyDown(Key::Backspace));
    EXPECT_EQ(field.text(), "caf") << "Backspace deletes a whole code point";
    EXPECT_TRUE(r.events().keyDown(Key::W)) << "letters are the field's, not shortcuts";
    EXPECT_FALSE(r.events().keyDown(Key::LeftShift)) << "modifiers still reach Input";
    EXPECT_EQ(r.fx.scene().find("Placeholder")->getComponent<Text>()->enabled(), false);
    EXPECT_EQ(r.fx.scene().find("Name")->findChild("Text")->getComponent<Text>()->text, "caf");
    EXPECT_TRUE(r.events().keyDown(Key::Return));
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(r.ended, std::vector<std::string>{"caf"});
    // Escape leaves without submitting; a press elsewhere submits.
    r.click(r.centreOf("Name"));
    r.events().textInput("e");
    r.events().keyDown(Key::Escape);
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(r.ended.size(), 1u);
    EXPECT_EQ(field.text(), "cafe");
    r.click(r.centreOf("Name"));
    r.click({90, 980});
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(r.ended, (std::vector<std::string>{"caf", "cafe"}));
    EXPECT_EQ(r.saves, 1) << "the press that ends the edit still presses what it is on";
    (void)in;
    // The caret blinks on unscaled time while focused.
    r.click(r.centreOf("Name"));
    const double t = r.fx.engine->time().unscaledTime();
    EXPECT_TRUE(field.caretVisible(t));
    EXPECT_FALSE(field.caretVisible(t + InputField::kCaretBlinkSeconds + 0.01));
    EXPECT_TRUE(field.caretVisible(t + 2 * InputField::kCaretBlinkSeconds + 0.01));
}

// Editing at the caret: the arrows, Home and End move it by whole code points, typing goes in at
// it, Backspace and Delete take the code point before and after it; setting the text puts it at
// the end; a character limit takes what fits of a paste.
TEST(EventSystem, AFocusedFieldEditsAtItsCaret) {
    RoutingFixture r;
    auto& field = *r.find("Name").getComponent<InputField>();
    r.click(r.centreOf("Name"));
    ASSERT_TRUE(field.isFocused());
    r.events().textInput("caf\xC3\xA9s");
    const struct {
        Key key;         // Key::None: type `typed`
        const char* typed;
        const char* text;
        size_t caret;    // code points before the caret
    } steps[] = {
        {Key::LeftArrow, "", "caf\xC3\xA9s", 4},
        {Key::LeftArrow, "", "caf\xC3\xA9s", 3},  // over the two-byte letter in one step
        {Key::None, "X", "cafX\xC3\xA9s", 4},
        {Key::Delete, "", "cafXs", 4},
        {Key::Backspace, "", "cafs", 3},
        {Key::Home, "", "cafs", 0},
        {Key::LeftArrow, "", "cafs", 0},  // stays at the start
        {Key::Backspace, "", "cafs", 0},  // nothing before it
        {Key::None, "A", "Acafs", 1},
        {Key::End, "", "Acafs", 5},
        {Key::RightArrow, "", "Acafs", 5},
        {Key::Delete, "", "Acafs", 5},    // nothing after it
        {Key::None, "!", "Acafs!", 6},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.text) + " caret " + std::to_string(step.caret));
        if (step.key == Key::None) r.events().textInput(step.typed);
        else EXPECT_TRUE(r.events().keyDown(step.key));
        EXPECT_EQ(field.text(), step.text);
        EXPECT_EQ(field.caretCodePoints(), step.caret);
    }
    field.moveCaret(-3);
    field.setText("town");
    EXPECT_EQ(field.caretCodePoints(), 4u) << "a text set from outside puts the caret at the end";
    field.characterLimit = 6;
    field.moveCaret(-2);
    r.events().textInput("ship yard");
    EXPECT_EQ(field.text(), "toshwn") << "what fits of a paste, the text after the caret kept";
    EXPECT_EQ(field.caretCodePoints(), 4u);
}

TEST(EventSystem, ADropdownListOpensOverTheScreenAndAPressBesideItOnlyClosesIt) {
    RoutingFixture r;
    auto& mode = *r.find("Mode").getComponent<Dropdown>();
    EXPECT_EQ(r.find("Mode").findChild("Label")->getComponent<Text>()->text, "Walk");
    r.click(r.centreOf("Mode"));
    ASSERT_TRUE(mode.isExpanded());
    r.fx.frames(1);
    (void)r.events().layout();
    // The list opens above: below the drop-down is the slider and the screen's edge.
    const UiRect list = ui::rectOf(*r.fx.scene().find("Dropdown List")).screenRect();
    EXPECT_GE(list.min.y, ui::rectOf(mode).screenRect().max.y);
    const Vec2 fly = r.centreOf("Item 2: Fly");
    r.click(fly);
    EXPECT_FALSE(mode.isExpanded());
    EXPECT_EQ(mode.value(), 2);
    EXPECT_EQ(r.find("Mode").findChild("Label")->getComponent<Text>()->text, "Fly");
    r.fx.frames(1);
    // Open again, press beside it on the Save button: the list closes, nothing is saved.
    r.click(r.centreOf("Mode"));
    ASSERT_TRUE(mode.isExpanded());
    r.click({90, 980});
    EXPECT_FALSE(mode.isExpanded());
    EXPECT_EQ(r.saves, 0);
    EXPECT_EQ(mode.value(), 2);
}

TEST(EventSystem, ATapAimsWhereAnObjectShowsOrSaysWhyItCannot) {
    RoutingFixture r;
    EventSystem& e = r.events();
    // Widgets: the centre of what shows.
    auto p = e.tapPoint(r.find("Save"));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, Vec2(90, 986));
    ASSERT_TRUE(e.tap(r.find("Save")));
    EXPECT_EQ(r.saves, 1);
    struct Case {
        const char* name;
        std::string error;
    };
    // A label lets the tap through to the field it sits in.
    ASSERT_TRUE(e.tap(r.find("Placeholder")));
    EXPECT_TRUE(r.find("Name").getComponent<InputField>()->isFocused());
    EXPECT_EQ(e.tapPoint(r.find("Row8")).error().message, "'Row8' is clipped out of view (scrolled away or masked)");
    GameObject& save = r.find("Save");
    ui::rectOf(r.find("Shield")).place({0, 1}, {100, 100}, {0, 0});
    EXPECT_EQ(e.tapPoint(save).error().message, "'Save' is covered by 'Canvas/Shield'");
    ui::rectOf(r.find("Shield")).place({0.5f, 0.5f}, {100, 100}, {150, -150});
    save.setActive(false);
    EXPECT_EQ(e.tapPoint(save).error().message, "'Save' is not active on the screen");
    save.setActive(true);
    // A widget pushed off the screen.
    ui::rectOf(save).anchoredPosition = {-1000, 0};
    EXPECT_EQ(e.tapPoint(save).error().message, "'Save' is outside the screen");

    // 3D objects: the projection of the bounds' centre, through the 3D routing.
    GameObject& cube = r.find("Cube");
    p = e.tapPoint(cube);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 288, 1e-3f);
    EXPECT_NEAR(p->y, 512, 1e-3f);
    ASSERT_TRUE(e.tap(cube));
    EXPECT_EQ(r.cubeLog(), (std::vector<std::string>{"down", "up", "click"}));
    // Covered by a widget, hidden behind another object, out of view, or with nothing to hit.
    ui::rectOf(r.find("Shield")).place({0.5f, 0.5f}, {100, 100}, {0, 0});
    EXPECT_EQ(e.tapPoint(cube).error().message, "'Cube' is covered by the widget 'Canvas/Shield'");
    r.find("Shield").setActive(false);
    GameObject& front = createPrimitive(r.fx.scene(), PrimitiveType::Sphere);
    front.transform().setPosition({0, 0, -1.5f});
    EXPECT_EQ(e.tapPoint(cube).error().message, "'Cube' is covered by 'Sphere'");
    front.transform().setPosition({0, 0, -20});  // behind the camera
    EXPECT_EQ(e.tapPoint(front).error().message, "'Sphere' is not in view");
    r.fx.scene().destroy(*front.getComponent<SphereCollider>());
    r.fx.frames(1);
    front.transform().setPosition({0, 1, -1});
    EXPECT_EQ(e.tapPoint(front).error().message, "a tap at the centre of 'Sphere' hits nothing (it has no collider there)");
    GameObject& empty = r.fx.scene().createObject("Empty");
    EXPECT_EQ(e.tapPoint(empty).error().message,
              "'Empty' is neither a widget on a shown canvas nor an object with a mesh or collider");
}

namespace {

// A drag source as a template panel entry is one: it takes the press, and logs its drag.
class DragSourceLog : public Component {
public:
    std::vector<std::string> seen;
    void onPointerDown(const PointerEvent&) override { seen.push_back("down"); }
    void onBeginDrag(const PointerEvent&) override { seen.push_back("begin"); }
    void onPointerDrag(const PointerEvent&) override {
        if (seen.empty() || seen.back() != "drag") seen.push_back("drag");
    }
    void onEndDrag(const PointerEvent&) override { seen.push_back("end"); }
};

// A sideways list 300 wide (x 138..438, y 400..520) of `entries` drag sources 100 wide.
struct PanelFixture {
    EngineFixture fx;
    explicit PanelFixture(int entries) {
        fx.screenSize = {576, 1024};
        fx.screens.add("s", [entries](Scene& s) {
            testsupport::addMainCamera(s);
            GameObject& c = s.createObject("Canvas");
            c.addComponent<Canvas>();
            ScrollRect& panel = ui::scrollView(c, "Panel", ui::ScrollAxis::Horizontal, 0);
            ui::rectOf(panel).place({0.5f, 0}, {312, 132}, {0, 394});
            for (int i = 0; i < entries; ++i) {
                UiImage& entry = ui::panel(*panel.content, "Entry" + std::to_string(i));
                ui::rectOf(entry).sizeDelta = {100, 0};
                entry.gameObject().addComponent<LayoutElement>().preferredWidth = 100;
                entry.gameObject().addComponent<DragSourceLog>();
            }
        });
        fx.start("s");
        fx.frames(1);
        (void)fx.engine->eventSystem().layout();
    }
    std::vector<std::string>& log(int i) {
        return fx.scene().find("Entry" + std::to_string(i))->getComponent<DragSourceLog>()->seen;
    }
    ScrollRect& panel() { return *fx.scene().find("Panel")->getComponent<ScrollRect>(); }
    void drag(Vec2 from, Vec2 by) {
        EventSystem& e = fx.engine->eventSystem();
        e.pointerDown(from);
        for (int i = 1; i <= 8; ++i) e.pointerMove(from + by * (static_cast<float>(i) / 8));
        e.pointerUp(from + by);
    }
};

}  // namespace

TEST(EventSystem, ADragSourceInAListThatScrollsSidewaysScrollsItSidewaysAndIsPulledOutAnyOtherWay) {
    struct Case {
        const char* what;
        int entries;
        Vec2 by;
        bool scrolls;
        std::vector<std::string> source;
    };
    // The first move past the threshold decides; a source that takes the press sees begin first.
    const std::vector<std::string> pulledWithBegin{"down", "begin", "drag", "end"};
    const Case cases[] = {
        {"sideways, mostly", 6, {-120, 30}, true, {"down"}},
        {"upwards, out of the list", 6, {30, 200}, false, pulledWithBegin},
        {"diagonally up, more up than across", 6, {-60, 80}, false, pulledWithBegin},
        {"a wobble under the threshold", 6, {-6, 3}, false, {"down"}},
        {"sideways when everything fits: nothing to scroll", 3, {-120, 0}, false, pulledWithBegin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelFixture p(c.entries);
        const Vec2 at = ui::rectOf(*p.fx.scene().find("Entry1")).screenRect().center();
        const float before = p.panel().normalizedPosition.x;
        p.drag(at, c.by);
        EXPECT_EQ(p.log(1), c.source);
        if (c.scrolls) {
            EXPECT_NEAR(p.panel().normalizedPosition.x, before + 120.0f / p.panel().scrollRange().x, 1e-3f)
                << "the list follows the pointer sideways from the press on";
        } else {
            EXPECT_EQ(p.panel().normalizedPosition.x, before);
        }
    }
}

TEST(EventSystem, ASeeThroughGroundLetsAPressThroughToWhatShowsBelowIt) {
    EngineFixture fx;
    fx.screenSize = {576, 1024};
    fx.screens.add("s", [](Scene& s) {
        testsupport::addMainCamera(s, Vec3(0, 6, -6)).transform().setEulerAngles({45, 0, 0});
        GameObject& ground = s.createObject("Ground");
        auto& box = ground.addComponent<BoxCollider>();
        box.center = {0, -0.5f, 0};
        box.size = {100, 1, 100};
        ground.addComponent<GroundGrid>();
        createPrimitive(s, PrimitiveType::Cube).transform().setPosition({0, -2, 0});
    });
    fx.start("s");
    fx.frames(1);
    EventSystem& e = fx.engine->eventSystem();
    GameObject& cube = *fx.scene().find("Cube");
    GameObject& ground = *fx.scene().find("Ground");
    const Vec3 below = Camera::main(fx.scene())->worldToScreenPoint({0, -2, 0});
    const Vec3 beside = Camera::main(fx.scene())->worldToScreenPoint({4, 0, 2});
    EXPECT_EQ(e.world().pick({below.x, below.y}), &cube) << "the cube shows through the grid";
    EXPECT_EQ(e.world().pick({beside.x, beside.y}), &ground) << "nothing behind: the ground itself";
    ASSERT_TRUE(e.tapPoint(cube)) << e.tapPoint(cube).error().message;
    // A ground that draws no grid hides what is below it.
    ground.getComponent<GroundGrid>()->setEnabled(false);
    EXPECT_EQ(e.world().pick({below.x, below.y}), &ground);
    EXPECT_EQ(e.tapPoint(cube).error().message, "'Cube' is covered by 'Ground'");
}
