/*
 * Carries finished work from worker threads to the one thread that drains the queue. complete()
 * and post() append under the mutex and wake a waiter; drain() runs the batch, and settle()
 * alternates waiting and draining until the in-flight count reaches zero or the budget runs out.
 */
#include "platform/engine/async.h"

#include <exception>
#include <string>

#include "platform/engine/log.h"

namespace engine {

void MainThreadQueue::beginOperation() { inFlight_.fetch_add(1); }

void MainThreadQueue::complete(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back({std::move(fn), true});
        if (wake_) wake_();
    }
    cv_.notify_all();
}

void MainThreadQueue::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back({std::move(fn), false});
        if (wake_) wake_();
    }
    cv_.notify_all();
}

size_t MainThreadQueue::drain() {
    // Swapping the batch out lets its functions run unlocked, so they may post again; what they
    // post waits for the next drain().
    std::deque<Item> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(items_);
    }
    for (auto& item : batch) {
        try {
            if (item.fn) item.fn();
        } catch (const std::exception& e) {
            if (log_) log_->error(std::string("A completion failed: ") + e.what());
        } catch (...) {
            if (log_) log_->error("A completion failed");
        }
        // Counted down after the function, even one that threw, so the count cannot reach zero
        // while a completion is still running.
        if (item.endsOperation) inFlight_.fetch_sub(1);
    }
    return batch.size();
}

bool MainThreadQueue::waitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return !items_.empty(); });
}

bool MainThreadQueue::settle(std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    drain();
    while (inFlight() > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        waitForWork(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        drain();
    }
    return true;
}

}  // namespace engine
