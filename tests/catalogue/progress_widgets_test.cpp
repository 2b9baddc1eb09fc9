// The progress widgets on their own objects, stepped by the manual clock (1/60 s a frame).
#include <gtest/gtest.h>

#include "catalogue/components/progress_widgets.h"
#include "tests/support/engine_fixture.h"

namespace {

// One screen holds every widget, already wired, and the constructor starts it, so a test only
// steps frames and reads values.
struct Widgets : testsupport::EngineFixture {
    Widgets() {
        screens.add("main", [](engine::Scene& s) {
            engine::GameObject& bar = s.createObject("Bar");
            bar.addComponent<engine::Slider>();
            bar.addComponent<SliderRunTo1>();
            engine::GameObject& ring = s.createObject("Ring");
            ring.addComponent<engine::UiImage>().fillAmount = 0;
            auto& circle = ring.addComponent<CircleSlider>();
            engine::GameObject& percent = s.createObject("Percent");
            circle.progress = percent.addComponent<engine::Text>();
            engine::GameObject& number = s.createObject("Number");
            number.addComponent<engine::Text>();
            // Number reads the same ring image that CircleSlider drives, so the Percent and Number
            // texts describe one fill value.
            number.addComponent<FillValueNumber>().TargetImage = ring.getComponent<engine::UiImage>();
            engine::GameObject& pass = s.createObject("Pass");
            pass.addComponent<engine::Text>();
            pass.addComponent<SliderValuePass>();
        });
        start("main");
    }
    template <class T>
    T& on(const char* name) {
        // Neither lookup is checked, so the name must exist on the screen and its object must
        // carry a T.
        return *scene().find(name)->getComponent<T>();
    }
};

TEST(ProgressWidgets, TheSliderFillsOnceInTwoSecondsAndTheRingGoesRoundAgain) {
    Widgets w;
    w.frames(60);  // 1 s: 60 updates, the first in the start frame
    // One second of a two-second fill is 0.5. A frame adds 1/120, about 0.008, so the tolerance
    // forgives one frame either way.
    EXPECT_NEAR(w.on<engine::Slider>("Bar").value(), 0.5f, 0.01f);
    EXPECT_NEAR(w.on<engine::UiImage>("Ring").fillAmount, 0.5f, 0.01f);
    // The expected text is built from the live fill and cut to a whole number, so a fill a hair
    // under 0.5 expects "49%" and still matches.
    EXPECT_EQ(w.on<engine::Text>("Percent").text, std::to_string(static_cast<int>(w.on<engine::UiImage>("Ring").fillAmount * 100)) + "%");
    EXPECT_EQ(w.on<engine::Text>("Number").text, "50");
    // 123 frames make 2.05 s, so the new ring round stands near 0.025, under the 0.1 limit below.
    w.frames(63);  // past 2 s: the slider has filled and stopped; the ring started again
    EXPECT_EQ(w.on<engine::Slider>("Bar").value(), 1.0f);
    EXPECT_FALSE(w.on<SliderRunTo1>("Bar").b);
    EXPECT_LT(w.on<engine::UiImage>("Ring").fillAmount, 0.1f);
    EXPECT_TRUE(w.on<CircleSlider>("Ring").b);
    // Thirty more frames would add 0.25 to a slider that was still running, so an unchanged 1.0
    // shows that it stays stopped.
    w.frames(30);
    EXPECT_EQ(w.on<engine::Slider>("Bar").value(), 1.0f);
}

TEST(ProgressWidgets, AValueShowsAsAWholePercentageWithHalvesToTheEvenOne) {
    Widgets w;
    w.frames(1);
    // 0.125 and 0.375 are exact in binary, so they give true ties: 12.5 goes down to 12 and 37.5
    // up to 38, both even. 0.999 gives 99.9, which rounds to 100.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0%"}, {0.42f, "42%"}, {0.125f, "12%"}, {0.375f, "38%"}, {1.0f, "100%"}, {0.999f, "100%"},
    };
    for (const auto& [value, text] : cases) {
        w.on<SliderValuePass>("Pass").UpdateProgress(value);
        EXPECT_EQ(w.on<engine::Text>("Pass").text, text) << value;
    }
}

}  // namespace
