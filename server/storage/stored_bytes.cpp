/*
 * Keeps a count of stored bytes under a limit, held either in a shared total or in an atomic of
 * this process. reserve() adds to the count before the caller stores anything, and release() takes
 * bytes off.
 */
#include "server/storage/stored_bytes.h"

namespace server::storage {

base::Result<StoredBytes::Reservation> StoredBytes::reserve(std::uint64_t bytes) {
    if (shared_) {
        auto added = shared_->tryAdd(bytes, limit_);
        if (!added) return added.error();
        if (!*added) return base::Error{"the server's storage is full", kStorageFullStatus};
        return Reservation(this, bytes);
    }
    std::uint64_t used = used_.load();
    do {
        // Written without used + bytes, which could overflow: with limit 100 and used 70, 30 bytes
        // fit and 31 are refused.
        if (bytes > limit_ || used > limit_ - bytes)
            return base::Error{"the server's storage is full", kStorageFullStatus};
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return Reservation(this, bytes);
}

std::uint64_t StoredBytes::used() const {
    if (shared_) return shared_->total().valueOr(0);
    return used_.load();
}

void StoredBytes::release(std::uint64_t bytes) {
    if (shared_) {
        (void)shared_->subtract(bytes);
        return;
    }
    std::uint64_t used = used_.load();
    // Never below zero, should a size on disk have changed behind the server's back.
    while (!used_.compare_exchange_weak(used, used > bytes ? used - bytes : 0)) {
    }
}

}  // namespace server::storage
