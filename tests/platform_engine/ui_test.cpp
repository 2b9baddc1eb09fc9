/*
 * Drives interface widgets from code and checks what their listeners hear. Each test runs a screen
 * registered as "ui" and looks its components up by object name in the running scene. The first
 * test covers listener order, refused presses, clamped values and the end of an edit. The other
 * two share a fixture whose second click listener pauses the press; they step frames of fixed
 * length to see when the remaining listeners run, how overlapping presses interleave and what
 * switching the button off does.
 */
#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

TEST(Widgets, ListenersSlidersFieldsAndDropdowns) {
    EngineFixture fx;
    fx.screens.add("ui", [](Scene& s) {
        auto& canvas = s.createObject("Canvas");
        canvas.addComponent<Canvas>();
        s.createObject("Save", &canvas).addComponent<Button>();
        s.createObject("Volume", &canvas).addComponent<Slider>();
        s.createObject("Name", &canvas).addComponent<InputField>();
        s.createObject("Mode", &canvas).addComponent<Dropdown>().options = {"a", "b", "c"};
    });
    fx.start("ui");
    Scene& s = fx.scene();
    auto* button = s.find("Save")->getComponent<Button>();
    std::vector<int> clicks;
    button->onClick.addListener([&] { clicks.push_back(1); });
    button->onClick.addListener([&] { clicks.push_back(2); });
    button->press();
    EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
    button->interactable = false;
    button->press();
    EXPECT_EQ(clicks.size(), 2u);
    button->interactable = true;
    // The button is interactable again by now, so being inactive is the one reason left for the
    // press to be ignored.
    s.find("Save")->setActive(false);
    button->press();
    EXPECT_EQ(clicks.size(), 2u) << "a hidden button does nothing";

    auto* slider = s.find("Volume")->getComponent<Slider>();
    float seen = -1;
    slider->onValueChanged.addListener([&](float v) { seen = v; });
    // 3 lies beyond the slider's upper end: it is stored as 1, and the listener is told that
    // clamped value, not the 3 asked for.
    slider->setValue(3);
    EXPECT_FLOAT_EQ(slider->value(), 1);
    EXPECT_FLOAT_EQ(seen, 1);

    auto* field = s.find("Name")->getComponent<InputField>();
    std::string ended;
    field->onEndEdit.addListener([&](const std::string& t) { ended = t; });
    field->type("my town");
    field->submit();
    EXPECT_EQ(ended, "my town");

    auto* mode = s.find("Mode")->getComponent<Dropdown>();
    int chosen = -1;
    mode->onValueChanged.addListener([&](int i) { chosen = i; });
    // Three options give indices 0 to 2, so 9 lands on the last, 2.
    mode->setValue(9);
    EXPECT_EQ(mode->value(), 2);
    EXPECT_EQ(chosen, 2);
}

namespace {

// A screen with one button whose listeners record the unscaled time they ran at; the second
// listener pauses the rest of the press for two seconds.
struct PausedPress {
    EngineFixture fx;
    Button* button = nullptr;
    std::vector<std::pair<int, double>> calls;  // listener and unscaled time
    int framesDuringPause = 0;

    // The listeners capture this, so the object must stay where it was built; a copy would leave
    // them writing to the first one's calls.
    PausedPress() {
        // At 0.25 seconds a frame the two-second pause spans 8 frames.
        fx.frameSeconds = 0.25;
        fx.screens.add("ui", [](Scene& s) {
            auto& canvas = s.createObject("Canvas");
            canvas.addComponent<Canvas>();
            s.createObject("Go", &canvas).addComponent<Button>();
        });
        fx.start("ui");
        button = fx.scene().find("Go")->getComponent<Button>();
        const Time* t = &fx.engine->time();
        button->onClick.addListener([this, t] { calls.emplace_back(1, t->unscaledTime()); });
        button->onClick.addPausingListener([this, t] {
            calls.emplace_back(2, t->unscaledTime());
            return Proceed::after(2);
        });
        button->onClick.addListener([this, t] { calls.emplace_back(3, t->unscaledTime()); });
        button->onClick.addPausingListener([this, t] {
            calls.emplace_back(4, t->unscaledTime());
            return Proceed::now();
        });
    }
};

}  // namespace

TEST(Widgets, APausingListenerHoldsUpTheRestOfThePressWhileFramesGoOn) {
    PausedPress p;
    p.fx.frames(1);
    const double pressedAt = p.fx.engine->time().unscaledTime();
    p.button->press();
    ASSERT_EQ(p.calls.size(), 2u) << "the listeners after the pause must wait";
    // The frame loop goes on: frames pass (and the time with them) while the rest waits.
    const uint64_t frameAtPress = p.fx.engine->time().frameCount();
    // The rest is due after about 8 frames; the limit of 40 only ends the wait if it never comes.
    p.fx.runUntil([&] { return p.calls.size() == 4; }, 40);
    ASSERT_EQ(p.calls.size(), 4u);
    EXPECT_GE(p.fx.engine->time().frameCount() - frameAtPress, 8u);
    EXPECT_EQ(p.calls[2].first, 3);
    EXPECT_EQ(p.calls[3].first, 4);
    // The press can resume only on a frame, so it may be one step of 0.25 off; 0.26 also leaves
    // room for rounding.
    EXPECT_NEAR(p.calls[2].second - pressedAt, 2.0, 0.26);
    EXPECT_EQ(p.calls[2].second, p.calls[3].second) << "a listener that does not pause lets the next run at once";
    // invoke() keeps no pause: every listener runs now.
    p.calls.clear();
    p.button->onClick.invoke();
    EXPECT_EQ(p.calls.size(), 4u);
}

TEST(Widgets, TheRestOfAPausedPressEndsWithItsButtonAndEachPressIsItsOwnRun) {
    {
        PausedPress p;
        p.button->press();
        p.fx.frames(2);
        p.button->press();  // a second press during the pause
        p.fx.runUntil([&] { return p.calls.size() == 8; }, 40);
        std::vector<int> order;
        for (const auto& c : p.calls) order.push_back(c.first);
        // The second press comes two frames, 0.5 seconds, into the first one's pause. The first
        // resumes about 2.0 seconds after it began and the second about 2.5, so 3 and 4 run for
        // one press before they run for the other.
        EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 3, 4, 3, 4}));
    }
    {
        PausedPress p;
        p.button->press();
        p.fx.frames(1);
        p.button->gameObject().setActive(false);
        // 20 frames are 5 seconds, well past the pause. The same wait after switching the button
        // back on shows that the rest was dropped, not held until its return.
        p.fx.frames(20);
        p.button->gameObject().setActive(true);
        p.fx.frames(20);
        EXPECT_EQ(p.calls.size(), 2u) << "a button switched off during the pause drops the rest of its press";
    }
}
