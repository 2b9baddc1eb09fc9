#pragma once
// The bound on the bytes the server keeps for its clients: uploaded files, objects and database
// values together. Whatever stores such bytes reserves room first and gives back what it replaces
// or removes, so that uploads that are small on the wire (a compressed body) cannot fill the disk.
// Room for new bytes is needed before the bytes they replace are given back, as both are on disk
// for a moment.
// With a StoredTotal the count lives there (shared by servers on the same records): a reservation
// fails with the total's error (kUnavailableStatus, say) when it cannot be reached; bytes given
// back while it cannot be reached stay counted, which errs on the side of the bound; bytes found
// at start are not added again, as the shared total has counted them when they were stored.
// Thread-safe; one object is shared by every writer of a server and outlives them.
#include <atomic>
#include <cstdint>
#include <limits>

#include "base/result.h"

namespace server::storage {

inline constexpr long kStorageFullStatus = 507;  // the Error code of a refused reservation

// A total of stored bytes kept outside the process (in records that several servers share), so
// that the bound holds for all of them together. Thread-safe.
class StoredTotal {
public:
    virtual ~StoredTotal() = default;
    // Adds bytes when the total stays within limit and says whether it did; nothing changes when
    // it would not.
    virtual base::Result<bool> tryAdd(std::uint64_t bytes, std::uint64_t limit) = 0;
    // Never below zero.
    virtual base::Result<void> subtract(std::uint64_t bytes) = 0;
    virtual base::Result<std::uint64_t> total() = 0;
};

class StoredBytes {
public:
    static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

    explicit StoredBytes(std::uint64_t limit = kUnlimited, StoredTotal* shared = nullptr)
        : limit_(limit), shared_(shared) {}
    StoredBytes(const StoredBytes&) = delete;
    StoredBytes& operator=(const StoredBytes&) = delete;

    // Room for bytes more, given back when the reservation goes unless it is kept.
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) { other.owner_ = nullptr; }
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation() {
            if (owner_) owner_->release(bytes_);
        }
        // The bytes are stored now: they stay counted until release() is called for them.
        void keep() { owner_ = nullptr; }

    private:
        friend class StoredBytes;
        Reservation(StoredBytes* owner, std::uint64_t bytes) : owner_(owner), bytes_(bytes) {}
        StoredBytes* owner_;
        std::uint64_t bytes_;
    };

    // An error with code kStorageFullStatus when bytes more would pass the limit.
    base::Result<Reservation> reserve(std::uint64_t bytes);
    // Counts bytes that were stored before (found when the server starts), even past the limit.
    void addStored(std::uint64_t bytes) {
        if (!shared_) used_.fetch_add(bytes);
    }
    // Gives back bytes that were removed or replaced.
    void release(std::uint64_t bytes);

    // The bytes counted now (0 when a shared total cannot be read).
    std::uint64_t used() const;
    std::uint64_t limit() const { return limit_; }
    // The total it counts in, null when it counts in the process.
    StoredTotal* shared() const { return shared_; }

private:
    const std::uint64_t limit_;
    StoredTotal* const shared_;
    std::atomic<std::uint64_t> used_{0};
};

}  // namespace server::storage
