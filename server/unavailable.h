#pragma once
// The answer to a request that failed because a store the server depends on (the records, the
// blobs) cannot be reached for now: 503 with Retry-After, so that clients and load balancers come
// back instead of giving up, and nothing was written. The stores mark such failures with the status
// as their error code; every route's error reply passes through withRetryAfter, so a 503 never
// leaves without the header. Any thread.
#include <algorithm>
#include <string>

#include "server/http_types.h"
#include "server/storage/records.h"
#include "server/storage/stored_bytes.h"

namespace server {

inline constexpr int kRetryAfterSeconds = 1;  // a store that restarts is back within seconds

// response, with Retry-After added when it is a 503 that has none.
inline Response withRetryAfter(Response response) {
    if (response.status != storage::kUnavailableStatus) return response;
    const bool has = std::any_of(response.headers.begin(), response.headers.end(),
                                 [](const auto& h) { return h.first == "Retry-After"; });
    if (!has) response.headers.emplace_back("Retry-After", std::to_string(kRetryAfterSeconds));
    return response;
}

// The status a failed store operation is answered with: its own 503 or 507, else 500.
inline int storageFailureStatus(long errorCode) {
    return errorCode == storage::kUnavailableStatus || errorCode == storage::kStorageFullStatus ? static_cast<int>(errorCode) : 500;
}

}  // namespace server
