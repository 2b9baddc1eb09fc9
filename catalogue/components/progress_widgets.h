#pragma once
// Small progress displays a screen layout attaches where it wants them; nothing calls them but
// the frame loop (and SliderValuePass::UpdateProgress, bound to a slider's value change).
//
//   SliderRunTo1     fills the slider on its own object once, from 0 to 1 at `speed` per second,
//                    then stops
//   CircleSlider     fills the image on its own object from 0 to 1 at `speed` per second, over
//                    and over (a spinner), optionally with a percentage label
//   SliderValuePass  shows a 0..1 value as a whole percentage ("42%") on its own label
//   FillValueNumber  shows TargetImage's fill as a whole number (no "%") on its own label
//
// Frame-loop thread only. The widgets are weak handles: the ones on the component's own object are
// taken when it starts; a missing widget makes the display do nothing.
#include "platform/engine.h"

class SliderRunTo1 : public engine::Component {
public:
    const char* typeName() const override { return "SliderRunTo1"; }
    bool b = true;  // running
    engine::Handle<engine::Slider> slider;
    float speed = 0.5f;
    float time = 0;

    void start() override { slider = gameObject().getComponent<engine::Slider>(); }
    void update() override;
};

class CircleSlider : public engine::Component {
public:
    const char* typeName() const override { return "CircleSlider"; }
    bool b = true;
    engine::Handle<engine::UiImage> image;
    float speed = 0.5f;
    float time = 0;
    engine::Handle<engine::Text> progress;  // optional, set by the layout

    void start() override { image = gameObject().getComponent<engine::UiImage>(); }
    void update() override;
};

class SliderValuePass : public engine::Component {
public:
    const char* typeName() const override { return "SliderValuePass"; }
    engine::Handle<engine::Text> progress;

    void start() override { progress = gameObject().getComponent<engine::Text>(); }
    // content × 100, rounded to the nearest whole number (halves to the even one), then "%".
    void UpdateProgress(float content);
};

class FillValueNumber : public engine::Component {
public:
    const char* typeName() const override { return "FillValueNumber"; }
    engine::Handle<engine::UiImage> TargetImage;  // set by the layout

    void update() override;
};
