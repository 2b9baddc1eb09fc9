#pragma once
// The object store ("/v0/b/...") and JSON database ("/db/...") of plovik-server.
//
// Ownership: the caller owns the CloudService and must keep it alive for as long as any Router it
// registered routes in can dispatch requests (the handlers refer to it). The verifier, when given,
// is borrowed and must outlive the service too.
// Threads: open() and registerRoutes() are called once, before the server starts. The registered
// handlers may run on several server threads at once; they never throw and answer every expected
// failure with a status (400 bad name or body, 401 not signed in, 403 wrong token, 404 missing,
// 413 too large, 500 storage failure, 507 the server's storage is full).
// Storage: the records (object metadata and database leaves) in the records given, or else in
// dataDir / "cloud" / "cloud.sqlite" (WAL); object bytes under "cloud/objects/" of the blobs, with
// names the store chooses.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"
#include "server/auth/identity.h"
#include "server/cloud/write_access.h"
#include "server/router.h"
#include "server/storage/blob_sweeper.h"
#include "server/storage/blobs.h"
#include "server/storage/cloud_records.h"
#include "server/storage/stored_bytes.h"

namespace server::cloud {

inline constexpr std::size_t kMaxObjectBytes = 16u << 20;  // upload body limit
inline constexpr std::size_t kMaxDbBodyBytes = 1u << 20;   // database PUT body limit

struct CloudOptions {
    std::filesystem::path dataDir;
    CloudWrites writes = CloudWrites::open;
    const server::TokenVerifier* verifier = nullptr;  // required for CloudWrites::signedIn
    // The bound on the bytes stored, shared with the rest of the server and outliving the
    // service; null: the service keeps a bound of its own without a limit.
    storage::StoredBytes* storedBytes = nullptr;
    // Where object bytes go (under "cloud/objects/"), outliving the service; null: files under
    // dataDir, kept by the service.
    storage::Blobs* blobs = nullptr;
    // Where object metadata and database leaves live, outliving the service (PostgreSQL records
    // that servers share); null: the data folder's "cloud/cloud.sqlite", kept by the service.
    storage::CloudRecords* records = nullptr;
};

class ObjectRoutes;
class DatabaseRoutes;
class ObjectStore;
class JsonDatabase;

class CloudService {
public:
    // Opens (creating) the storage. An error with one line on failure.
    static base::Result<std::unique_ptr<CloudService>> open(const CloudOptions& options);
    ~CloudService();
    CloudService(const CloudService&) = delete;
    CloudService& operator=(const CloudService&) = delete;

    // Routes under "/v0/b/" (GET, POST, DELETE) and "/db/" (GET, PUT, DELETE).
    void registerRoutes(server::Router& router);
    // The periodic sweep of object bytes no metadata row names; valid while the service lives.
    storage::SweepJob objectSweepJob() const;

    struct OpenKey {
    private:
        OpenKey() = default;
        friend class CloudService;
    };
    explicit CloudService(OpenKey);

private:
    std::unique_ptr<storage::StoredBytes> ownStoredBytes_;  // when the options gave none
    std::unique_ptr<storage::Blobs> ownBlobs_;              // when the options gave none
    std::unique_ptr<storage::CloudRecords> ownRecords_;  // when the options gave none
    std::unique_ptr<WriteAccess> access_;
    std::unique_ptr<ObjectStore> objects_;
    std::unique_ptr<JsonDatabase> database_;
    std::unique_ptr<ObjectRoutes> objectRoutes_;
    std::unique_ptr<DatabaseRoutes> databaseRoutes_;
};

}  // namespace server::cloud
