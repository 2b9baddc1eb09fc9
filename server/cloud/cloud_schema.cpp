#include "server/cloud/cloud_schema.h"

namespace server::cloud {
namespace {

// Version 1: object metadata, and the JSON database as one row per leaf keyed by its path
// ("/a/b"; the root leaf, if any, is ""). A leaf never has a row below it.
constexpr const char* kVersion1 =
    "CREATE TABLE objects ("
    " bucket TEXT NOT NULL, name TEXT NOT NULL, file TEXT NOT NULL, size INTEGER NOT NULL,"
    " content_type TEXT NOT NULL, md5 TEXT NOT NULL, token TEXT NOT NULL, generation INTEGER NOT NULL,"
    " created_ms INTEGER NOT NULL, updated_ms INTEGER NOT NULL,"
    " PRIMARY KEY (bucket, name)) WITHOUT ROWID;"
    "CREATE TABLE db_leaves (path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

}  // namespace

bool migrateCloudSchema(SqliteDb& db, std::string& error) {
    int version = -1;
    {
        StatementRef st = db.statement("PRAGMA user_version");
        if (st->step() == SQLITE_ROW) version = static_cast<int>(st->columnInt(0));
    }
    if (version < 0) {
        error = "cannot read the schema version: " + db.errorMessage();
        return false;
    }
    if (version > kCloudSchemaVersion) {
        error = "the cloud database has schema version " + std::to_string(version) + ", newer than this server's " +
                std::to_string(kCloudSchemaVersion);
        return false;
    }
    if (version == 0) {
        SqliteTransaction tx(db);
        if (!tx.began() || !db.exec(kVersion1) || !tx.commit()) {
            error = "cannot create the cloud schema: " + db.errorMessage();
            return false;
        }
    }
    return true;
}

}  // namespace server::cloud
