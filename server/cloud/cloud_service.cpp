#include "server/cloud/cloud_service.h"

#include <system_error>

#include "server/cloud/cloud_schema.h"
#include "server/cloud/database_routes.h"
#include "server/cloud/json_database.h"
#include "server/cloud/object_routes.h"
#include "server/cloud/object_store.h"
#include "server/cloud/sqlite_db.h"
#include "server/cloud/write_access.h"

namespace server::cloud {

CloudService::CloudService(OpenKey) {}
CloudService::~CloudService() = default;

std::unique_ptr<CloudService> CloudService::open(const CloudOptions& options, std::string& error) {
    if (options.signedInWrites && !options.verifier) {
        error = "signed-in cloud writes need a token verifier";
        return nullptr;
    }
    if (options.dataDir.empty()) {
        error = "no data folder for the cloud service";
        return nullptr;
    }
    const std::filesystem::path dir = options.dataDir / "cloud";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return nullptr;
    }
    auto service = std::make_unique<CloudService>(OpenKey{});
    service->db_ = SqliteDb::open(dir / "cloud.sqlite", error);
    if (!service->db_ || !migrateCloudSchema(*service->db_, error)) return nullptr;
    service->objects_ = ObjectStore::open(*service->db_, dir / "objects", error);
    if (!service->objects_) return nullptr;
    service->database_ = std::make_unique<JsonDatabase>(*service->db_);
    service->access_ = std::make_unique<WriteAccess>(options.signedInWrites, options.verifier);
    service->objectRoutes_ = std::make_unique<ObjectRoutes>(*service->objects_, *service->access_);
    service->databaseRoutes_ = std::make_unique<DatabaseRoutes>(*service->database_, *service->access_);
    return service;
}

void CloudService::registerRoutes(server::Router& router) {
    objectRoutes_->registerRoutes(router);
    databaseRoutes_->registerRoutes(router);
}

}  // namespace server::cloud
