#pragma once
// Hand-over between worker threads and the frame loop, and the asynchronous operations that
// frame tasks wait on.
//
// Threads: a worker (HTTP, cloud transfer) never touches app state. It counts its operation in
// with MainThreadQueue::beginOperation() when the operation starts and hands the result over with
// MainThreadQueue::complete(fn), which runs fn on the frame-loop thread when the loop drains the
// queue. The frame loop can therefore "settle" I/O under the manual clock: it waits (bounded)
// until no counted operation is in flight before it advances simulated time.
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

class Log;

class MainThreadQueue {
public:
    // log, when given, must outlive the queue; a completion that throws is reported there.
    explicit MainThreadQueue(Log* log = nullptr) : log_(log) {}

    // Any thread. Counts one operation in flight until its completion has run.
    void beginOperation();
    // Any thread. Queues fn for the frame-loop thread and, once it has run, ends one operation
    // begun with beginOperation().
    void complete(std::function<void()> fn);
    // Any thread. Queues fn without touching the in-flight count.
    void post(std::function<void()> fn);

    // Frame-loop thread. Runs everything queued so far, in order; returns how many ran. A
    // completion that throws is logged and ends its operation; the ones after it still run.
    size_t drain();
    // Frame-loop thread. Blocks until something is queued or the timeout passes.
    bool waitForWork(std::chrono::milliseconds timeout);
    // Frame-loop thread. Drains until no operation is in flight, or until the real-time budget
    // is spent. Returns true when settled.
    bool settle(std::chrono::milliseconds budget);

    int inFlight() const { return inFlight_.load(); }
    // Called on the posting thread after every complete() or post(), so a frame loop that sleeps
    // between frames wakes for the completion. Set it before any worker posts; it must be safe to
    // call from any thread and must not post itself.
    void setWakeUp(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

private:
    struct Item {
        std::function<void()> fn;
        bool endsOperation;
    };
    Log* log_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> items_;
    std::atomic<int> inFlight_{0};
    std::function<void()> wake_;
};

// The consumer's side of an asynchronous operation: frame-loop thread only, except progress(),
// which any thread may read. Copies share one state. A frame task waits on it with co_await and
// gets the result; the operation stays valid as long as any copy lives.
template <class T>
class AsyncOperation {
public:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::atomic<float> progress{0.0f};
        std::vector<std::function<void(const T&)>> continuations;
    };

    AsyncOperation() = default;
    explicit AsyncOperation(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool valid() const { return state_ != nullptr; }
    bool isDone() const { return state_ && state_->done; }
    // Only once isDone().
    const T& result() const {
        assert(isDone());
        return *state_->value;
    }
    float progress() const { return state_ ? state_->progress.load() : 0.0f; }
    const std::shared_ptr<State>& state() const { return state_; }

    // Runs fn with the result when the operation completes, inside its completion (before the tasks
    // that wait on it resume), or at once when it already has. For services that chain steps
    // without a component to own a frame task. fn holds what it captures until then; an invalid
    // operation never calls it.
    void then(std::function<void(const T&)> fn) const {
        if (!state_) return;
        if (state_->done) fn(*state_->value);
        else state_->continuations.push_back(std::move(fn));
    }

private:
    std::shared_ptr<State> state_;
};

// The producer's side. setProgress() may be called from any thread; complete() only on the
// frame-loop thread (from a MainThreadQueue completion), once.
template <class T>
class AsyncPromise {
public:
    AsyncPromise() : state_(std::make_shared<typename AsyncOperation<T>::State>()) {}

    AsyncOperation<T> operation() const { return AsyncOperation<T>(state_); }
    void setProgress(float p) { state_->progress.store(p); }
    // Runs the continuations added with then(), in order.
    void complete(T value) {
        assert(!state_->done);
        state_->value.emplace(std::move(value));
        state_->progress.store(1.0f);
        state_->done = true;
        auto continuations = std::move(state_->continuations);
        state_->continuations.clear();
        for (auto& fn : continuations) fn(*state_->value);
    }

private:
    std::shared_ptr<typename AsyncOperation<T>::State> state_;
};

// An operation that is already complete, for code paths that fail before any I/O starts.
template <class T>
AsyncOperation<T> completedOperation(T value) {
    AsyncPromise<T> p;
    p.complete(std::move(value));
    return p.operation();
}

}  // namespace engine
