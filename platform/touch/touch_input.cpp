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
    const bool lifted = wasHeld_ && !held;
    const engine::Vec2 pos = in.mousePosition();
    const double now = time().unscaledTime();
    if (held && !wasHeld_) {
        start_ = pos;
        last_ = pos;
        downAt_ = now;
    }
    if (held || lifted) {
        Finger f;
        f.index = 0;
        f.screenPosition = pos;
        f.lastScreenPosition = last_;
        f.startScreenPosition = start_;
        f.age = now - downAt_;
        f.down = held && !wasHeld_;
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
        twistWasOn_ = twist && held;
    } else {
        twistWasOn_ = false;
    }
    last_ = pos;
    wasHeld_ = held;
}

}  // namespace platform::touch
