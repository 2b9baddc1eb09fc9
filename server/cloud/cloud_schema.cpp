#include "server/cloud/cloud_schema.h"

#include <iterator>

namespace server::cloud {
namespace {

const char* const kMigrations[] = {
    // 0 -> 1: object metadata, and the JSON database as one row per leaf keyed by its path
    // ("/a/b"; the root leaf, if any, is ""). A leaf never has a row below it.
    "CREATE TABLE objects ("
    " bucket TEXT NOT NULL, name TEXT NOT NULL, file TEXT NOT NULL, size INTEGER NOT NULL,"
    " content_type TEXT NOT NULL, md5 TEXT NOT NULL, token TEXT NOT NULL, generation INTEGER NOT NULL,"
    " created_ms INTEGER NOT NULL, updated_ms INTEGER NOT NULL,"
    " PRIMARY KEY (bucket, name)) WITHOUT ROWID;"
    "CREATE TABLE db_leaves (path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;",
    // 1 -> 2: the account that owns each object and leaf (writer.h); "" for none, which is what
    // everything written before had.
    "ALTER TABLE objects ADD COLUMN owner TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE db_leaves ADD COLUMN owner TEXT NOT NULL DEFAULT '';",
};

}  // namespace

std::span<const char* const> cloudSchemaMigrations() { return kMigrations; }

}  // namespace server::cloud
