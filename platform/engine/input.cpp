/*
 * Turns the key, button, pointer and controller state fed between frames into the answers
 * components read during a frame. Setters keep two kinds of state: what is held, which lasts until
 * changed, and edges and movement, which endFrame wipes. rawAxis derives each named axis from held
 * keys and pad values, and advanceAxes moves the smoothed copies towards it. Input fed after
 * advanceAxes therefore shows in getAxisRaw at once, but in getAxis only after the next advance.
 */
#include "platform/engine/input.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

Key keyFromName(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        // Relies on the letters, and below the digits, being consecutive in Key: 'D' is 'A' + 3,
        // so it gives Key::A + 3, which is Key::D.
        if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
        if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
        if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Alpha0) + (c - '0'));
    }
    struct Named {
        std::string_view name;
        Key key;
    };
    static constexpr Named kNames[] = {
        {"Space", Key::Space},           {"Return", Key::Return},         {"Enter", Key::Return},
        {"Escape", Key::Escape},         {"Backspace", Key::Backspace},   {"Tab", Key::Tab},
        {"LeftShift", Key::LeftShift},   {"RightShift", Key::RightShift}, {"LeftControl", Key::LeftControl},
        {"RightControl", Key::RightControl}, {"LeftAlt", Key::LeftAlt},   {"RightAlt", Key::RightAlt},
        {"LeftArrow", Key::LeftArrow},   {"RightArrow", Key::RightArrow}, {"UpArrow", Key::UpArrow},
        {"DownArrow", Key::DownArrow},   {"Delete", Key::Delete},         {"Home", Key::Home},
        {"End", Key::End},
    };
    for (const auto& n : kNames)
        if (n.name == name) return n.key;
    return Key::None;
}

int Input::smoothedIndex(std::string_view name) {
    if (name == "Horizontal") return kHorizontal;
    if (name == "Vertical") return kVertical;
    if (name == "GasPedal") return kGas;
    if (name == "BreakPedal") return kBrake;
    return -1;
}

float Input::rawAxis(size_t axis) const {
    auto keys = [&](Key neg1, Key neg2, Key pos1, Key pos2) {
        float v = 0;
        // Two keys for the same side count once, and opposite sides cancel to 0, which leaves the
        // axis to the stick.
        if (getKey(neg1) || getKey(neg2)) v -= 1;
        if (getKey(pos1) || getKey(pos2)) v += 1;
        return v;
    };
    // Compares magnitudes but keeps the sign: keys at 0 and a stick at -0.4 give -0.4. On a tie
    // the keys win.
    auto further = [](float a, float b) { return std::abs(b) > std::abs(a) ? b : a; };
    const auto pad = [&](PadAxis a) { return pad_[static_cast<size_t>(a)]; };
    switch (axis) {
        case kHorizontal: return further(keys(Key::LeftArrow, Key::A, Key::RightArrow, Key::D), pad(PadAxis::LeftX));
        case kVertical: return further(keys(Key::DownArrow, Key::S, Key::UpArrow, Key::W), pad(PadAxis::LeftY));
        case kGas: return std::max(getKey(Key::W) || getKey(Key::UpArrow) ? 1.0f : 0.0f, pad(PadAxis::RightTrigger));
        case kBrake:
            return std::max(getKey(Key::S) || getKey(Key::DownArrow) ? 1.0f : 0.0f, pad(PadAxis::LeftTrigger));
        default: return 0;
    }
}

float Input::getAxis(std::string_view name) const {
    if (const int i = smoothedIndex(name); i >= 0) return smoothed_[static_cast<size_t>(i)];
    return getAxisRaw(name);
}

float Input::getAxisRaw(std::string_view name) const {
    if (const int i = smoothedIndex(name); i >= 0) return rawAxis(static_cast<size_t>(i));
    if (name == "Mouse X") return mouseDelta_.x / kPixelsPerMouseUnit;
    if (name == "Mouse Y") return mouseDelta_.y / kPixelsPerMouseUnit;
    return 0;
}

void Input::setPadAxis(PadAxis axis, float value) {
    const bool trigger = axis == PadAxis::LeftTrigger || axis == PadAxis::RightTrigger;
    pad_[static_cast<size_t>(axis)] = std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
}

void Input::advanceAxes(float seconds) {
    seconds = std::max(seconds, 0.0f);
    for (size_t i = 0; i < kSmoothedAxes; ++i) {
        float& v = smoothed_[i];
        const float target = rawAxis(i);
        // At v = 0.8 with target -1, v drops to 0 and the same call already moves it on towards
        // -1.
        if (target != 0 && v != 0 && (target > 0) != (v > 0)) v = 0;  // snap through zero
        const float rate = target == 0 ? kAxisGravity : kAxisSensitivity;
        const float stepSize = rate * seconds;
        // Landing exactly on the target keeps v from swinging around it. At 3 units per second a
        // frame of 0.02 s moves 0.06, so 0.97 goes straight to 1.
        if (std::abs(target - v) <= stepSize) v = target;
        else v += target > v ? stepSize : -stepSize;
    }
}

void Input::setKey(Key k, bool held) {
    const size_t i = idx(k);
    // Only a change of state makes an edge, so repeated presses of a held key add none. A press
    // and release within one frame leave both edges set, though the key is no longer held.
    if (held && !held_[i]) down_[i] = true;
    if (!held && held_[i]) up_[i] = true;
    held_[i] = held;
}

void Input::setMouseButton(int b, bool held) {
    if (b < 0 || b >= 3) return;
    if (held && !mouseHeld_[b]) mouseDown_[b] = true;
    if (!held && mouseHeld_[b]) mouseUp_[b] = true;
    mouseHeld_[b] = held;
}

void Input::moveMouseTo(Vec2 position) {
    // Adds up, so several moves in one frame give their total.
    mouseDelta_ += position - mouse_;
    mouse_ = position;
}

void Input::endFrame() {
    down_.fill(false);
    up_.fill(false);
    mouseDown_.fill(false);
    mouseUp_.fill(false);
    mouseDelta_ = Vec2(0, 0);
    scroll_ = Vec2(0, 0);
}

}  // namespace engine
