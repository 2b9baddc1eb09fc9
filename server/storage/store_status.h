#pragma once
// Error codes the stores give for outcomes a route answers in its own way.

namespace server::storage {

// The store cannot be reached (down, timed out, refusing connections): a route answers 503 with
// Retry-After, and the store recovers by itself once it is back.
inline constexpr long kUnavailableStatus = 503;

}  // namespace server::storage
