/*
 * Drives a button, a slider, an input field and a dropdown by calling their methods directly, with
 * no pointer or layout involved. Listeners store what they receive in locals, which the checks
 * then compare with the expected values.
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
    // Made interactable again so that only the hidden object can block the next press.
    button->interactable = true;
    s.find("Save")->setActive(false);
    button->press();
    EXPECT_EQ(clicks.size(), 2u) << "a hidden button does nothing";

    auto* slider = s.find("Volume")->getComponent<Slider>();
    float seen = -1;
    slider->onValueChanged.addListener([&](float v) { seen = v; });
    // The 3 is cut to the slider's upper end, 1, and the listener gets the clamped value, not the
    // requested one.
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
    // Index 9 is past the three options and is clamped to the last, 2.
    mode->setValue(9);
    EXPECT_EQ(mode->value(), 2);
    EXPECT_EQ(chosen, 2);
}
