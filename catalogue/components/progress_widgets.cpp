/*
 * Drives small progress displays from the frame time or from a value handed in. The two timed ones
 * add up `time` while `b` is set and write it to their widget; the other two only turn a fraction
 * into text.
 */
#include "catalogue/components/progress_widgets.h"

#include <cmath>

void SliderRunTo1::update() {
    if (!b) return;
    // The qualified name is needed because the member `time` hides the engine's time() here.
    time += engine::Component::time().deltaTime() * speed;
    if (engine::Slider* s = slider.get()) s->setValue(time);
    // Tested after the slider is set, so the slider gets its end value before the run stops. With
    // `time` back at 0, setting `b` again starts a new run.
    if (time > 1) {
        b = false;
        time = 0;
    }
}

void CircleSlider::update() {
    if (!b) return;
    time += engine::Component::time().deltaTime() * speed;
    engine::UiImage* img = image.get();
    if (img) img->setFillAmount(time);
    // Reads the fill back from the image and cuts off the fraction, so 0.429 shows "42%".
    if (engine::Text* label = progress.get(); label && img)
        label->text = std::to_string(static_cast<int>(img->fillAmount * 100)) + "%";
    if (time > 1) time = 0;
}

void SliderValuePass::UpdateProgress(float content) {
    const float percent = content * 100;
    // nearbyint rounds in the default mode, to the nearest with halves to the even neighbour.
    if (engine::Text* label = progress.get())
        label->text = std::to_string(static_cast<long>(std::nearbyint(percent))) + "%";
}

void FillValueNumber::update() {
    engine::Text* label = gameObject().getComponent<engine::Text>();
    const engine::UiImage* target = TargetImage.get();
    if (!label || !target) return;
    // std::round takes halves away from zero: a fill of 0.125 gives "13", where UpdateProgress
    // would show "12%".
    label->text = std::to_string(static_cast<long>(std::round(target->fillAmount * 100)));
}
