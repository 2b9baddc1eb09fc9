#include "platform/cloud/transfer_runner.h"

#include <chrono>

namespace platform::cloud {

TransferRunner::TransferRunner(engine::Log& log)
    : queue_(&log), http_(std::make_unique<engine::HttpClient>(queue_, log)), thread_([this] { run(); }) {}

TransferRunner::~TransferRunner() {
    // The HTTP client's destructor cancels what is in flight and queues those completions here.
    http_.reset();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queue_.post({});  // wakes the thread
    thread_.join();
}

void TransferRunner::start(engine::HttpRequest request, Continuation then) {
    // Held across start() so the thread cannot look for finished operations between the request's
    // start and its registration here.
    std::lock_guard lock(mutex_);
    pending_.push_back({http_->start(std::move(request)), std::move(then)});
}

void TransferRunner::post(std::function<void()> fn) { queue_.post(std::move(fn)); }

void TransferRunner::run() {
    while (true) {
        queue_.waitForWork(std::chrono::milliseconds(500));
        queue_.drain();  // completes the HTTP operations, runs posted functions
        std::vector<Pending> finished;
        bool stop;
        {
            std::lock_guard lock(mutex_);
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->op.isDone()) {
                    finished.push_back(std::move(*it));
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
            stop = stopping_ && queue_.inFlight() == 0;
            if (stop) {
                // Nothing can complete any more: whatever is left is owed an aborted reply.
                for (auto& p : pending_) finished.push_back(std::move(p));
                pending_.clear();
            }
        }
        for (auto& p : finished) {
            if (p.op.isDone()) {
                p.then(p.op.result());
            } else {
                engine::HttpResponse aborted;
                aborted.outcome = engine::HttpOutcome::ConnectionFailure;
                aborted.error = std::string(engine::http_errors::kAborted);
                p.then(aborted);
            }
        }
        if (stop) {
            queue_.drain();  // functions posted by the last continuations
            return;
        }
    }
}

}  // namespace platform::cloud
