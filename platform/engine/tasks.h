#pragma once
// Frame tasks: C++20 coroutines that the frame loop resumes. A component starts one with
// Component::startTask(work()); the task runs at once up to its first co_await and is then owned by
// the screen's task runner on behalf of that component. It stops (its frame is destroyed, never
// resumed again) when the component's object is switched off or destroyed.
//
//   Task Loader::load() {
//       co_await WaitForSeconds{3};            // scaled game time; frozen under timeScale 0
//       co_await WaitForSecondsRealtime{1};    // unscaled time
//       co_await NextFrame{};                  // the next frame's task phase
//       co_await EndOfFrame{};                 // after rendering, when the screen can be read
//       co_await WaitUntil{[&] { return ready; }};
//       HttpResponse r = co_await http.get(url);  // any AsyncOperation<T>
//       co_await otherTask();                  // a nested task, resumed with its parent
//   }
//
// Waits of seconds, next frame and conditions end in the task phase (after update); a task that
// waits always resumes in a later frame than the one it suspended in, except for EndOfFrame, which
// ends in the end-of-frame phase of the current frame. Threads: frame-loop thread only.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/engine/async.h"
#include "platform/engine/result.h"

namespace engine {

class Time;

struct WaitForSeconds {
    double seconds;
};
struct WaitForSecondsRealtime {
    double seconds;
};
struct NextFrame {};
struct EndOfFrame {};
// A condition may not own anything (a capture by value of a string or a shared pointer): GCC 12
// can destroy a co_await's temporary a second time after a bitwise copy, which would free what the
// closure owns twice. Capture by reference instead: a task's locals live in its frame for as long
// as it waits. The requirement is checked when the wait is awaited.
template <class F>
struct WaitUntil {
    F condition;
};
template <class F>
WaitUntil(F) -> WaitUntil<F>;
template <class F>
struct WaitWhile {
    F condition;
};
template <class F>
WaitWhile(F) -> WaitWhile<F>;

// What a WaitUntil or WaitWhile condition may be: callable for a bool, and safe to copy and drop
// bit by bit.
template <class F>
concept TaskCondition = std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F> &&
                        std::is_invocable_r_v<bool, F&>;

enum class TaskPhase { Update, EndOfFrame };

class Task;

namespace detail {

struct TaskPromise;

// What a suspended task waits for. An awaiter fills in the kind and the relative amount; the
// runner "arms" the wait (stamps the frame, phase and absolute time) as soon as control comes
// back to it, so a task never needs to know which engine runs it.
struct Wait {
    enum class Kind { None, Seconds, Realtime, NextFrame, EndOfFrame, Condition, Child };
    Kind kind = Kind::None;
    double seconds = 0;               // Seconds / Realtime, relative
    bool armed = false;
    double until = 0;                 // Seconds / Realtime, absolute once armed
    uint64_t frame = 0;               // the frame in which the wait was armed
    TaskPhase phase = TaskPhase::Update;
    std::function<bool()> condition;  // Condition (also async operations)
    std::coroutine_handle<TaskPromise> child;  // Child: owned by the waiting task's awaiter
};

// The runner's clock for arming and testing waits.
struct TaskClock {
    double time = 0;
    double unscaledTime = 0;
    uint64_t frame = 0;
    TaskPhase phase = TaskPhase::Update;
};

struct TaskPromise {
    Wait wait;
    std::exception_ptr error;

    Task get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    template <class Fn>
    struct Awaiter {
        TaskPromise* promise;
        bool ready;
        Fn onSuspend;
        bool await_ready() const noexcept { return ready; }
        void await_suspend(std::coroutine_handle<>) {
            promise->wait = Wait{};
            onSuspend(promise->wait);
        }
        void await_resume() const noexcept {}
    };
    template <class Fn>
    Awaiter<Fn> suspendWith(bool ready, Fn fn) {
        return Awaiter<Fn>{this, ready, std::move(fn)};
    }

    auto await_transform(WaitForSeconds w) {
        return suspendWith(false, [s = w.seconds](Wait& wt) {
            wt.kind = Wait::Kind::Seconds;
            wt.seconds = s;
        });
    }
    auto await_transform(WaitForSecondsRealtime w) {
        return suspendWith(false, [s = w.seconds](Wait& wt) {
            wt.kind = Wait::Kind::Realtime;
            wt.seconds = s;
        });
    }
    auto await_transform(NextFrame) {
        return suspendWith(false, [](Wait& wt) { wt.kind = Wait::Kind::NextFrame; });
    }
    auto await_transform(EndOfFrame) {
        return suspendWith(false, [](Wait& wt) { wt.kind = Wait::Kind::EndOfFrame; });
    }
    template <TaskCondition F>
    auto await_transform(WaitUntil<F> w) {
        const bool now = w.condition();
        return suspendWith(now, [c = w.condition](Wait& wt) {
            wt.kind = Wait::Kind::Condition;
            wt.condition = c;
        });
    }
    template <TaskCondition F>
    auto await_transform(WaitWhile<F> w) {
        return await_transform(WaitUntil{[c = w.condition]() mutable { return !c(); }});
    }

    template <class T>
    struct OperationAwaiter {
        TaskPromise* promise;
        AsyncOperation<T> op;
        bool await_ready() const noexcept { return !op.valid() || op.isDone(); }
        void await_suspend(std::coroutine_handle<>) {
            promise->wait = Wait{};
            promise->wait.kind = Wait::Kind::Condition;
            promise->wait.condition = [s = op.state()] { return s->done; };
        }
        // An invalid (never started) operation resumes with a default value, or for a result type
        // (which has none) with a failure.
        T await_resume() const {
            if (op.valid()) return op.result();
            if constexpr (std::is_default_constructible_v<T>) return T{};
            else return T(Error{"the operation was never started"});
        }
    };
    template <class T>
    OperationAwaiter<T> await_transform(AsyncOperation<T> op) {
        return OperationAwaiter<T>{this, std::move(op)};
    }

    struct ChildAwaiter {
        TaskPromise* promise;
        std::coroutine_handle<TaskPromise> child;
        bool await_ready() const noexcept { return !child || child.done(); }
        void await_suspend(std::coroutine_handle<>) {
            promise->wait = Wait{};
            promise->wait.kind = Wait::Kind::Child;
            promise->wait.child = child;
        }
        // A child that failed fails its parent, so the error reaches the log with the top task.
        void await_resume() const {
            if (child && child.promise().error) std::rethrow_exception(child.promise().error);
        }
        ~ChildAwaiter();
    };
    ChildAwaiter await_transform(Task child);
};

}  // namespace detail

// Owns one coroutine frame. Move-only; destroying it destroys the frame.
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }
    // What the task threw, once it is done; null when it finished normally.
    std::exception_ptr error() const { return h_ ? h_.promise().error : nullptr; }
    Handle release() { return std::exchange(h_, {}); }
    void reset();

private:
    Handle h_;
};

namespace detail {

// Stamps the waits of a task that has just suspended (and of the children it waits on).
void armTask(std::coroutine_handle<TaskPromise> h, const TaskClock& clock);
// Resumes the task if what it waits for has happened in clock's phase (driving a nested child
// first), then arms its next wait. Returns true when the task has finished. *resumed, when given,
// is set once any coroutine of the chain resumed.
bool stepTask(std::coroutine_handle<TaskPromise> h, const TaskClock& clock, bool* resumed = nullptr);
// The wait the chain stands on: the innermost child's, or h's own.
const Wait& leafWait(std::coroutine_handle<TaskPromise> h);
// Destroys a task frame and, recursively, the child it was waiting for.
void destroyTask(std::coroutine_handle<TaskPromise> h);

}  // namespace detail

}  // namespace engine
