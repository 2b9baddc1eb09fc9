#include "platform/engine/tasks.h"

namespace engine {
namespace detail {

// Frame times are sums of frame deltas; without a tolerance 30 frames of 1/60 s could fall a
// rounding error short of half a second and a wait would end a frame late.
constexpr double kTimeEpsilon = 1e-9;

Task TaskPromise::get_return_object() { return Task(std::coroutine_handle<TaskPromise>::from_promise(*this)); }

TaskPromise::ChildAwaiter TaskPromise::await_transform(Task child) { return ChildAwaiter{this, child.release()}; }

TaskPromise::ChildAwaiter::~ChildAwaiter() {
    // The child finished before the parent suspended, or the parent is resuming: in both cases the
    // child frame is no longer needed. While the parent waits, the awaiter stays alive in the
    // parent's frame and the runner drives the child through wait.child.
    if (child) child.destroy();
}

void destroyTask(std::coroutine_handle<TaskPromise> h) {
    if (!h) return;
    // A waiting parent's child frame is owned by the ChildAwaiter living in the parent's frame,
    // so destroying the parent destroys the child through that awaiter.
    h.destroy();
}

void armTask(std::coroutine_handle<TaskPromise> h, const TaskClock& c) {
    while (h && !h.done()) {
        Wait& w = h.promise().wait;
        if (!w.armed) {
            w.armed = true;
            w.frame = c.frame;
            w.phase = c.phase;
            if (w.kind == Wait::Kind::Seconds) w.until = c.time + w.seconds;
            if (w.kind == Wait::Kind::Realtime) w.until = c.unscaledTime + w.seconds;
        }
        if (w.kind != Wait::Kind::Child) break;
        h = w.child;
    }
}

const Wait& leafWait(std::coroutine_handle<TaskPromise> h) {
    while (h.promise().wait.kind == Wait::Kind::Child && h.promise().wait.child && !h.promise().wait.child.done())
        h = h.promise().wait.child;
    return h.promise().wait;
}

bool stepTask(std::coroutine_handle<TaskPromise> h, const TaskClock& c, bool* resumed) {
    if (h.done()) return true;
    Wait& w = h.promise().wait;
    if (!w.armed) armTask(h, c);
    const bool update = c.phase == TaskPhase::Update;
    bool ready = false;
    switch (w.kind) {
        case Wait::Kind::None: ready = update; break;
        case Wait::Kind::Seconds: ready = update && c.frame > w.frame && c.time + kTimeEpsilon >= w.until; break;
        case Wait::Kind::Realtime:
            ready = update && c.frame > w.frame && c.unscaledTime + kTimeEpsilon >= w.until;
            break;
        case Wait::Kind::NextFrame: ready = update && c.frame > w.frame; break;
        case Wait::Kind::EndOfFrame:
            ready = c.phase == TaskPhase::EndOfFrame && (c.frame > w.frame || w.phase == TaskPhase::Update);
            break;
        case Wait::Kind::Condition: ready = update && c.frame > w.frame && w.condition(); break;
        case Wait::Kind::Child: ready = stepTask(w.child, c, resumed); break;
    }
    if (!ready) return false;
    if (resumed) *resumed = true;
    h.resume();
    if (h.done()) return true;
    armTask(h, c);
    return false;
}

}  // namespace detail

void Task::reset() {
    if (h_) detail::destroyTask(std::exchange(h_, {}));
}

}  // namespace engine
