#pragma once
// The periodic job that removes what no record will ever name: leftovers of interrupted puts, and
// complete blobs under a prefix whose owner says it names none of them. Only what is older than
// the age threshold goes, so that a put another instance has just finished, whose record is still
// being written, is left alone: a record is written only after its blob, and well within the age.
//
// Lifetime: the blobs and every predicate's owner outlive the sweeper; the destructor stops its
// thread (waiting for a sweep under way).
// Threads: start() and the destructor from the owner's thread; sweepOnce() from any, one at a
// time; predicates are called on the sweeping thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "server/storage/blobs.h"

namespace server::storage {

struct SweepJob {
    std::string prefix;
    // Whether a record names each of keys (all under prefix, all older than the age): one answer
    // per key, in order. Asked once per sweep with every such key, so that the owner can answer
    // from one scan of its records. Empty: every complete blob is named, and only unfinished
    // puts' leftovers are swept. An error sweeps none of the job's blobs.
    std::function<base::Result<std::vector<bool>>(const std::vector<std::string>& keys)> isReferenced;
};

struct SweepOptions {
    std::chrono::seconds age{3600};       // what is younger stays
    std::chrono::seconds interval{600};   // between sweeps of the thread start() runs
    std::function<std::int64_t()> nowSeconds;  // Unix seconds; empty: the system clock
    std::function<void(std::string_view)> log;  // one line per sweep that removed or failed
};

struct SweepCount {
    std::size_t unfinished = 0;    // leftovers of interrupted puts
    std::size_t unreferenced = 0;  // complete blobs no record names
};

class BlobSweeper {
public:
    BlobSweeper(Blobs& blobs, std::vector<SweepJob> jobs, SweepOptions options);
    ~BlobSweeper();
    BlobSweeper(const BlobSweeper&) = delete;
    BlobSweeper& operator=(const BlobSweeper&) = delete;

    // Sweeps every job once. An error (one line) names the first failure; the other jobs still run.
    base::Result<SweepCount> sweepOnce();
    // Sweeps every interval on a thread of its own until destroyed.
    void start();

private:
    void run();

    Blobs& blobs_;
    std::vector<SweepJob> jobs_;
    SweepOptions options_;
    std::mutex sweeping_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace server::storage
