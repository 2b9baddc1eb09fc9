#pragma once
// How one cloud operation travels: started on the frame-loop thread and counted in flight on the
// app's queue; its reply turned into a result on the transfer thread, where the log-only
// callbacks run; then handed to the frame-loop thread, which completes the AsyncOperation and runs
// onMainThread. Internal to platform/cloud.
//
// onMainThread usually holds engine handles; it is moved, never copied, off the frame-loop thread.
#include <functional>
#include <utility>

#include "platform/cloud.h"
#include "platform/cloud/transfer_runner.h"
#include "platform/engine/async.h"
#include "platform/engine/http.h"

namespace platform::cloud {

template <class Result>
struct OperationHooks {
    std::function<void(const TransferProgress&)> onProgress;  // transfer thread
    TransferDirection direction = TransferDirection::Download;  // the bytes progress counts
    std::function<void(const Result&)> onTransferEnd;          // transfer thread
    std::function<void(const Result&)> onMainThread;           // frame-loop thread
};

namespace detail {

// A log-only callback that throws must not keep the result from the frame loop.
template <class Result>
void runTransferEnd(const std::function<void(const Result&)>& onTransferEnd, const Result& result) {
    if (!onTransferEnd) return;
    try {
        onTransferEnd(result);
    } catch (...) {
    }
}

template <class Result>
void handOver(engine::MainThreadQueue& queue, engine::AsyncPromise<Result> promise, Result result,
              std::function<void(const Result&)> onMainThread) {
    queue.complete([promise, result = std::move(result), onMainThread = std::move(onMainThread)]() mutable {
        // The waiting task resumes even when the continuation throws (the queue logs the error).
        try {
            if (onMainThread) onMainThread(result);
        } catch (...) {
            promise.complete(std::move(result));
            throw;
        }
        promise.complete(std::move(result));
    });
}

}  // namespace detail

// Starts request; toResult runs on the transfer thread.
template <class Result>
engine::AsyncOperation<Result> launch(TransferRunner& runner, engine::MainThreadQueue& queue,
                                      engine::HttpRequest request,
                                      std::function<Result(const engine::HttpResponse&)> toResult,
                                      OperationHooks<Result> hooks) {
    engine::AsyncPromise<Result> promise;
    auto op = promise.operation();
    const bool upload = hooks.direction == TransferDirection::Upload;
    request.onProgress = [promise, onProgress = hooks.onProgress,
                          upload](const engine::HttpProgress& p) mutable {
        TransferProgress tp;
        tp.bytesTransferred = upload ? p.uploaded : p.downloaded;
        tp.totalByteCount = upload ? p.uploadTotal : p.downloadTotal;
        if (tp.totalByteCount > 0)
            promise.setProgress(static_cast<float>(static_cast<double>(tp.bytesTransferred) /
                                                   static_cast<double>(tp.totalByteCount)));
        if (onProgress) onProgress(tp);
    };
    queue.beginOperation();
    runner.start(std::move(request), [&queue, promise, toResult = std::move(toResult),
                                      onTransferEnd = std::move(hooks.onTransferEnd),
                                      onMainThread = std::move(hooks.onMainThread)](
                                         const engine::HttpResponse& r) mutable {
        Result result = toResult(r);
        detail::runTransferEnd(onTransferEnd, result);
        detail::handOver(queue, promise, std::move(result), std::move(onMainThread));
    });
    return op;
}

// An operation that fails before any request: the same threads and order as a real one.
template <class Result>
engine::AsyncOperation<Result> failAtOnce(TransferRunner& runner, engine::MainThreadQueue& queue, Result result,
                                          OperationHooks<Result> hooks) {
    engine::AsyncPromise<Result> promise;
    auto op = promise.operation();
    queue.beginOperation();
    runner.post([&queue, promise, result = std::move(result), onTransferEnd = std::move(hooks.onTransferEnd),
                 onMainThread = std::move(hooks.onMainThread)]() mutable {
        detail::runTransferEnd(onTransferEnd, result);
        detail::handOver(queue, promise, std::move(result), std::move(onMainThread));
    });
    return op;
}

}  // namespace platform::cloud
