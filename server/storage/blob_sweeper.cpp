/*
 * Deletes stale blobs job by job: first leftovers of unfinished puts, then complete blobs that the
 * job's predicate says no record names. The periodic thread and direct callers share sweepOnce(),
 * which sweeping_ keeps to one at a time; mutex_ and wake_ serve only to stop the thread.
 */
#include "server/storage/blob_sweeper.h"

#include <optional>

#include "base/wall_clock.h"

namespace server::storage {

BlobSweeper::BlobSweeper(Blobs& blobs, std::vector<SweepJob> jobs, SweepOptions options)
    : blobs_(blobs), jobs_(std::move(jobs)), options_(std::move(options)) {}

BlobSweeper::~BlobSweeper() {
    {
        // Set under the lock, or the thread could miss the wake-up between its check and its wait
        // and sleep a full interval.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

base::Result<SweepCount> BlobSweeper::sweepOnce() {
    std::lock_guard sweeping(sweeping_);
    const std::int64_t now = options_.nowSeconds ? options_.nowSeconds() : base::unixSeconds();
    // At time 10000 with an age of 3600 the limit is 6400; a blob modified exactly then stays.
    const auto olderThan = std::chrono::system_clock::time_point(std::chrono::seconds(now) - options_.age);
    SweepCount count;
    std::optional<base::Error> failure;
    auto fail = [&](const std::string& prefix, const base::Error& error) {
        if (!failure) failure = base::Error{"cannot sweep \"" + prefix + "\": " + error.message, error.code};
    };
    for (const SweepJob& job : jobs_) {
        auto unfinished = blobs_.sweepUnfinished(job.prefix, olderThan);
        if (unfinished) count.unfinished += *unfinished;
        else fail(job.prefix, unfinished.error());
        if (!job.isReferenced) continue;
        auto listed = blobs_.list(job.prefix);
        if (!listed) {
            fail(job.prefix, listed.error());
            continue;
        }
        std::vector<std::string> old;
        for (BlobEntry& entry : *listed)
            if (entry.modified < olderThan) old.push_back(std::move(entry.key));
        if (old.empty()) continue;
        auto referenced = job.isReferenced(old);
        if (!referenced) {
            fail(job.prefix, referenced.error());
            continue;
        }
        // Answers are matched to keys by position, so a wrong count could delete a blob that is
        // still named.
        if (referenced->size() != old.size()) {
            fail(job.prefix, base::Error{"the records answered for other blobs than were asked"});
            continue;
        }
        for (std::size_t i = 0; i < old.size(); ++i) {
            if ((*referenced)[i]) continue;
            auto removed = blobs_.remove(old[i]);
            if (!removed) fail(job.prefix, removed.error());
            else if (*removed == Removal::removed) ++count.unreferenced;
        }
    }
    // Removals already made stand, but their count is not returned.
    if (failure) return *failure;
    return count;
}

void BlobSweeper::start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
}

void BlobSweeper::run() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, options_.interval, [this] { return stopping_; })) {
        // Released during the sweep so the destructor can set stopping_, which is checked again
        // before the next wait.
        lock.unlock();
        auto swept = sweepOnce();
        if (options_.log) {
            if (!swept) options_.log("blob sweep: " + swept.error().message);
            else if (swept->unfinished || swept->unreferenced)
                options_.log("blob sweep: removed " + std::to_string(swept->unfinished) + " unfinished and " +
                             std::to_string(swept->unreferenced) + " unreferenced");
        }
        lock.lock();
    }
}

}  // namespace server::storage
