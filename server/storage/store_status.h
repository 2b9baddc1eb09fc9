#pragma once
// The error code of a store (records or blobs) that cannot be reached for now: the database or
// the object store is down, unreachable or timing out. Routes answer it 503 with Retry-After
// (server/unavailable.h); it is the HTTP status on purpose, as handlers' errors carry theirs.
namespace server::storage {

inline constexpr long kUnavailableStatus = 503;

}  // namespace server::storage
