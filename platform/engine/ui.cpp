#include "platform/engine/ui.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::clampValue(float v) const {
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float v) {
    const float c = clampValue(v);
    if (c == value_) return;
    value_ = c;
    onValueChanged.invoke(value_);
}

void Slider::setValueWithoutNotify(float v) { value_ = clampValue(v); }

void InputField::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    onValueChanged.invoke(text_);
}

void InputField::type(std::string t) {
    if (!interactable) return;
    setText(std::move(t));
}

void Dropdown::setValue(int index) {
    const int last = options.empty() ? 0 : static_cast<int>(options.size()) - 1;
    const int v = std::clamp(index, 0, last);
    if (v == value_) return;
    value_ = v;
    onValueChanged.invoke(value_);
}

}  // namespace engine
