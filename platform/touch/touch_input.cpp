#include "platform/engine/frame_loop.h"
#include "platform/engine/time.h"
#include "platform/touch.h"

namespace platform::touch {

const std::vector<Finger>& TouchInput::fingers() {
    refresh();
    return fingers_;
}

std::vector<Finger> TouchInput::current() {
    TouchInput* t = _instance.get();
    if (!t || !t->isActiveAndEnabled()) return {};
    return t->fingers();
}

void TouchInput::refresh() {
    const uint64_t frame = time().frameCount();
    if (frame == frame_) return;
    frame_ = frame;
    fingers_.clear();

    const engine::Input& in = input();
    const bool held = in.getMouseButton(0);
    // Edges the held state alone misses, when both happen between two frames (a quick tap, a
    // double click, one batch of window events): pressed and released again is a finger that
    // goes down and up in this frame; released and pressed again ends the finger here, and the
    // next frame starts a new one.
    const bool pressedAndReleased = !held && !wasHeld_ && in.getMouseButtonDown(0) && in.getMouseButtonUp(0);
    const bool releasedAndPressed = held && wasHeld_ && in.getMouseButtonUp(0) && in.getMouseButtonDown(0);
    const bool down = (held && !wasHeld_) || pressedAndReleased;
    const bool lifted = (wasHeld_ && !held) || pressedAndReleased || releasedAndPressed;
    const engine::Vec2 pos = in.mousePosition();
    const double now = time().unscaledTime();
    if (down) {
        start_ = pos;
        last_ = pos;
        downAt_ = now;
        claimed_ = engine().overlay().takesPress(pos);
    }
    if ((held || lifted) && !claimed_) {
        Finger f;
        f.index = 0;
        f.screenPosition = pos;
        f.lastScreenPosition = last_;
        f.startScreenPosition = start_;
        f.age = now - downAt_;
        f.down = down;
        f.up = lifted;
        f.tap = lifted && f.age <= kTapSeconds && glm::length(pos - start_) <= kTapPixels;
        fingers_.push_back(f);

        const bool twist = in.getKey(twistKey);
        if (twist) {
            const engine::Vec2 centre(static_cast<float>(engine().renderer().width()) * 0.5f,
                                      static_cast<float>(engine().renderer().height()) * 0.5f);
            auto mirror = [&](engine::Vec2 p) { return centre * 2.0f - p; };
            Finger g = f;
            g.index = 1;
            g.screenPosition = mirror(pos);
            g.lastScreenPosition = twistWasOn_ ? mirror(last_) : g.screenPosition;
            g.startScreenPosition = mirror(start_);
            g.down = f.down || !twistWasOn_;
            g.tap = false;
            // The first finger's movement in the frame the second appears is not a twist.
            if (!twistWasOn_) fingers_[0].lastScreenPosition = pos;
            fingers_.push_back(g);
        }
        twistWasOn_ = twist && held && !lifted;
    } else {
        twistWasOn_ = false;
    }
    if (lifted) claimed_ = false;
    last_ = pos;
    wasHeld_ = held && !releasedAndPressed;
}

}  // namespace platform::touch
