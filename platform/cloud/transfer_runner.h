#pragma once
// The transfer side of the cloud client: the engine's HTTP client, whose completions land in a
// private queue that a transfer thread of our own drains. Continuations therefore run on that
// transfer thread, where the cloud client calls its log-only callbacks before it hands the result
// to the app's frame-loop queue.
//
// Threads: start() and post() may be called from any thread. Continuations and posted functions
// run on the transfer thread, one at a time, in no promised order between operations.
// Destruction cancels every request in flight (they reach their continuation as failures), runs
// every continuation still owed, and joins the thread.
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/async.h"
#include "platform/engine/http.h"
#include "platform/engine/log.h"

namespace platform::cloud {

class TransferRunner {
public:
    using Continuation = std::function<void(const engine::HttpResponse&)>;

    explicit TransferRunner(engine::Log& log);
    ~TransferRunner();
    TransferRunner(const TransferRunner&) = delete;
    TransferRunner& operator=(const TransferRunner&) = delete;

    // Starts the request; then runs on the transfer thread exactly once with its reply.
    void start(engine::HttpRequest request, Continuation then);
    // Runs fn on the transfer thread.
    void post(std::function<void()> fn);

private:
    struct Pending {
        engine::AsyncOperation<engine::HttpResponse> op;
        Continuation then;
    };
    void run();

    engine::MainThreadQueue queue_;  // drained by thread_ only
    std::unique_ptr<engine::HttpClient> http_;
    std::mutex mutex_;
    std::vector<Pending> pending_;  // guarded by mutex_
    bool stopping_ = false;         // guarded by mutex_
    std::thread thread_;
};

}  // namespace platform::cloud
