#pragma once
// The backend's game endpoints (the app's publish chain, catalogue, grids, detail view and level
// file upload), the level file host under "/Levels/", "/healthz" and, with a dev issuer,
// "POST /dev/token". Files live under the data folder:
//   "images/" + G + ".png", "levels/" + G + "_CustomLevel.txt", "uploads/" + file name.
// Handlers run on worker threads at once; everything they touch is thread-safe. Input is checked
// (names, sizes, token) before anything is written.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "server/auth/identity.h"
#include "server/router.h"
#include "server/storage/blob_sweeper.h"

namespace server {
namespace storage {
class Blobs;
class Records;
class StoredBytes;
}
namespace auth {
class DevIssuer;
}

inline constexpr std::size_t kThumbnailLimit = 8u << 20;
inline constexpr std::size_t kLevelDocumentLimit = 4u << 20;
inline constexpr std::size_t kFormLimit = 1u << 20;

struct BackendDeps {
    std::filesystem::path dataDir;
    storage::Records* store = nullptr;           // required; outlives the routes
    storage::Blobs* blobs = nullptr;             // required; levels/, images/, uploads/; outlives the routes
    storage::StoredBytes* storedBytes = nullptr; // required; the bound on stored files (507 beyond)
    const TokenVerifier* verifier = nullptr;     // null: every publishing request gets 401
    const auth::DevIssuer* devIssuer = nullptr;  // null: no "/dev/token"
    std::function<std::int64_t()> nowSeconds;    // for minted tokens; empty: system clock
    // The server's own base address once it listens ("http://127.0.0.1:PORT"): "/dev/token"
    // answers requests naming it under a loopback name in Host only. Empty: none do.
    std::function<std::string()> baseUrl;
};

// Creates the file folders. Gives the bytes the stored files hold. What interrupted writes left
// in them is the periodic sweep's (backendSweepJobs).
base::Result<std::uint64_t> prepareBackendFolders(const std::filesystem::path& dataDir, storage::Blobs& blobs);

// The sweep of the file folders: leftovers of interrupted writes only (no blob there is unnamed).
std::vector<storage::SweepJob> backendSweepJobs();

// Adds the routes; deps are copied, the pointed-to objects must outlive the router's use.
void registerBackendRoutes(Router& router, const BackendDeps& deps);

}  // namespace server
