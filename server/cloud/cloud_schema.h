#pragma once
// The schema of the cloud database file, versioned through PRAGMA user_version starting at 1.
// Called once by CloudService::open before any request; not thread-safe.
#include <string>

#include "server/cloud/sqlite_db.h"

namespace server::cloud {

inline constexpr int kCloudSchemaVersion = 1;

// Brings a new or older database up to kCloudSchemaVersion. A database newer than this code is
// refused (false, with error) rather than used.
bool migrateCloudSchema(SqliteDb& db, std::string& error);

}  // namespace server::cloud
