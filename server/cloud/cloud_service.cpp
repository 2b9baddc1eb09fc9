/*
 * Assembles the cloud service and hands its routes to a router. open takes storage from the
 * options or creates its own, builds the object store and the JSON database on the same records
 * and byte bound, then puts the route objects on top with one shared write check. A failing step
 * returns an error and drops the half-built service.
 */
#include "server/cloud/cloud_service.h"

#include <system_error>

#include "server/cloud/database_routes.h"
#include "server/cloud/json_database.h"
#include "server/cloud/object_routes.h"
#include "server/cloud/object_store.h"
#include "server/cloud/sqlite_cloud_records.h"
#include "server/cloud/write_access.h"
#include "server/storage/file_blobs.h"

namespace server::cloud {

CloudService::CloudService(OpenKey) {}
// Defined here, where the member types are complete. Members are destroyed in reverse order of
// declaration, so the routes go before the stores they refer to, and those before the records,
// blobs and bound the service owns.
CloudService::~CloudService() = default;

base::Result<std::unique_ptr<CloudService>> CloudService::open(const CloudOptions& options) {
    if (options.writes == CloudWrites::signedIn && !options.verifier)
        return base::Error{"signed-in cloud writes need a token verifier"};
    if (options.dataDir.empty()) return base::Error{"no data folder given for the cloud service"};
    const std::filesystem::path dir = options.dataDir / "cloud";
    std::error_code ec;
    std::filesystem::create_directories(dir / "objects", ec);
    if (ec) return base::Error{"cannot create " + dir.string() + ": " + ec.message()};
    auto service = std::make_unique<CloudService>(OpenKey{});
    storage::StoredBytes* storedBytes = options.storedBytes;
    if (!storedBytes) {
        service->ownStoredBytes_ = std::make_unique<storage::StoredBytes>();
        storedBytes = service->ownStoredBytes_.get();
    }
    storage::Blobs* blobs = options.blobs;
    if (!blobs) {
        service->ownBlobs_ = std::make_unique<storage::FileBlobs>(options.dataDir);
        blobs = service->ownBlobs_.get();
    }
    storage::CloudRecords* records = options.records;
    if (!records) {
        auto own = SqliteCloudRecords::open(dir / "cloud.sqlite");
        if (!own) return own.error();
        service->ownRecords_ = std::move(own).value();
        records = service->ownRecords_.get();
    }
    // The prefix is relative to the blobs; with the service's own FileBlobs it is the folder
    // created above.
    auto objects = ObjectStore::open(*records, *blobs, "cloud/objects/", *storedBytes);
    if (!objects) return objects.error();
    service->objects_ = std::move(objects).value();
    service->database_ = std::make_unique<JsonDatabase>(*records, *storedBytes);
    // Leaves from earlier runs must count toward the bound before the first write is measured
    // against it.
    if (auto counted = service->database_->countStored(); !counted) return counted.error();
    service->access_ = std::make_unique<WriteAccess>(options.writes, options.verifier);
    service->objectRoutes_ = std::make_unique<ObjectRoutes>(*service->objects_, *service->access_);
    service->databaseRoutes_ = std::make_unique<DatabaseRoutes>(*service->database_, *service->access_);
    return service;
}

storage::SweepJob CloudService::objectSweepJob() const {
    // The job captures the store itself, which keeps this address until the service is destroyed.
    ObjectStore* objects = objects_.get();
    return {objects->prefix(), [objects](const std::vector<std::string>& keys) { return objects->namesBlobs(keys); }};
}

void CloudService::registerRoutes(server::Router& router) {
    objectRoutes_->registerRoutes(router);
    databaseRoutes_->registerRoutes(router);
}

}  // namespace server::cloud
