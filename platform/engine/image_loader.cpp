/*
 * Runs picture jobs on worker threads and returns their results through the MainThreadQueue.
 * submit pairs a job with a promise and wakes a worker; run takes the oldest pair, does the work
 * outside the lock and queues the completion. mutex_ guards jobs_ and stopping_, which the workers
 * wait on.
 */
#include "platform/engine/image_loader.h"

#include <algorithm>
#include <memory>

#include "platform/engine/files.h"

namespace engine {

ImageLoader::ImageLoader(MainThreadQueue& queue, unsigned workers) : queue_(queue) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // worker.
    if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { run(); });
}

ImageLoader::~ImageLoader() {
    std::deque<Pending> left;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Emptying the list under the same lock that sets stopping_ makes the workers leave after
        // their current job instead of working through the backlog.
        left.swap(jobs_);
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
    for (auto& p : left)
        queue_.complete([promise = std::move(p.promise)]() mutable {
            promise.complete(Error{"image loading stopped"});
        });
}

AsyncOperation<Result<Image>> ImageLoader::loadPng(std::filesystem::path path, ImageLimits limits, Vec2 shownAtLeast) {
    return submit([path = std::move(path), limits, shownAtLeast]() -> Result<Image> {
        auto bytes = files::readFile(path);
        if (!bytes) return bytes.error();
        auto picture = engine::decodePng(*bytes, limits);
        // A failure passes through unchanged, and a side of 0 or less turns halving off.
        if (!picture || shownAtLeast.x <= 0 || shownAtLeast.y <= 0) return picture;
        return picture->halvedDownTo(static_cast<int>(shownAtLeast.x), static_cast<int>(shownAtLeast.y));
    });
}

AsyncOperation<Result<Image>> ImageLoader::decodePng(std::string bytes, ImageLimits limits) {
    return submit([bytes = std::move(bytes), limits]() { return engine::decodePng(bytes, limits); });
}

AsyncOperation<Result<Image>> ImageLoader::submit(Job job) {
    AsyncPromise<Result<Image>> promise;
    auto op = promise.operation();
    // The operation is announced before a worker can see the job, so its completion can never be
    // queued ahead of its beginning.
    queue_.beginOperation();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(job), std::move(promise)});
    }
    cv_.notify_one();
    return op;
}

void ImageLoader::run() {
    for (;;) {
        Pending p;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, nothing left for this worker
            p = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The picture moves into a shared holder so the completion (a copyable std::function)
        // hands it over without copying the pixels.
        auto result = std::make_shared<Result<Image>>(p.job());
        queue_.complete([promise = std::move(p.promise), result]() mutable { promise.complete(std::move(*result)); });
    }
}

}  // namespace engine
