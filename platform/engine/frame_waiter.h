#pragma once
// How a real-time frame loop waits between frames when it has a window: until a deadline, or
// sooner when the window receives input or a worker hands a completion over (wake()). The window
// implements it; without one the loop sleeps to its frame pace and never idles.
//
// Threads: waitUntil() on the frame-loop thread; wake() from any thread.
#include <chrono>

namespace engine {

class FrameWaiter {
public:
    virtual ~FrameWaiter() = default;
    // Blocks until `deadline`, or until an input event is pending or wake() was called.
    virtual void waitUntil(std::chrono::steady_clock::time_point deadline) = 0;
    virtual void wake() = 0;
};

// What the active screen needs from the frame loop, asked after each frame.
struct FrameNeeds {
    // Something runs every frame or changed this frame: a component with a per-frame hook
    // (fixedUpdate, update, lateUpdate, onGui), a component waiting to start, a task that waits
    // for a frame or a condition or resumed this frame, a scheduled call that ran, a pending
    // destroy, a physics world, a focused text field (its caret blinks).
    bool everyFrame = false;
    // The earliest moment a task's wait of seconds or a scheduled call falls due, in scaled and in
    // unscaled seconds of the screen's clock; negative when there is none.
    double nextScaledDue = -1;
    double nextUnscaledDue = -1;
};

}  // namespace engine
