#pragma once
// PNG files decoded off the frame loop: a few worker threads read a file (or take bytes) and decode
// it within limits; the picture is handed to the frame-loop thread through the MainThreadQueue,
// where the AsyncOperation completes and a frame task waiting on it resumes.
//
//   Result<Image> picture = co_await images.loadPng(path, kThumbnailImageLimits);
//
// Threads: loadPng and decodePng may be called from any thread; results complete on the frame-loop
// thread when it drains the queue. Each job is counted in flight (MainThreadQueue::beginOperation),
// so a manual-clock frame loop waits for decodes before it moves simulated time on.
// Ownership: main owns the loader; the queue must outlive it. Destruction finishes the job being
// decoded, hands every job not yet started back as a failure ("image loading stopped") and joins
// the workers.
// Failures are results with a one-line reason (a missing file, not a PNG, beyond limits, cut short).
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/async.h"
#include "platform/engine/image.h"
#include "platform/engine/result.h"

namespace engine {

class ImageLoader {
public:
    // workers: 0 picks one per core, at most 4.
    explicit ImageLoader(MainThreadQueue& queue, unsigned workers = 0);
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Reads path and decodes it on a worker. With shownAtLeast set, the picture is then halved as
    // often as it stays at least that large (Image::halvedDownTo), on the worker too.
    AsyncOperation<Result<Image>> loadPng(std::filesystem::path path, ImageLimits limits, Vec2 shownAtLeast = {0, 0});
    // Decodes bytes on a worker.
    AsyncOperation<Result<Image>> decodePng(std::string bytes, ImageLimits limits);

    unsigned workerCount() const { return static_cast<unsigned>(workers_.size()); }

private:
    using Job = std::function<Result<Image>()>;
    AsyncOperation<Result<Image>> submit(Job job);
    void run();

    struct Pending {
        Job job;
        AsyncPromise<Result<Image>> promise;
    };
    MainThreadQueue& queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Pending> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace engine
