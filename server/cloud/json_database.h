#pragma once
// The JSON database: one tree of values addressed by key paths, stored in SQLite one row per leaf.
//
// Semantics follow the realtime-database model the app was made for: setting a path replaces the
// whole subtree there (and turns a leaf above it into an object); null, {} and [] store nothing, so
// setting them removes the path; a read of a path with nothing under it gives null. Objects come back
// with their children in byte-wise key order; an object whose keys are exactly "0".."n-1" comes back
// as an array (arrays are stored that way).
//
// Threads: any thread; every call holds the database mutex for its whole (short) run.
// Keys are checked by the caller (checkDbKey) for paths; keys inside a value are checked here.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "server/cloud/sqlite_db.h"

namespace server::cloud {

inline constexpr int kMaxDbDepth = 32;  // path keys plus nesting of the value

struct DbOutcome {
    enum class Status { Ok, BadValue, Failed } status = Status::Ok;
    std::string error;  // one line when not Ok
    bool ok() const { return status == Status::Ok; }
};

class JsonDatabase {
public:
    // db must outlive this object and already hold the schema.
    explicit JsonDatabase(SqliteDb& db) : db_(db) {}

    DbOutcome get(const std::vector<std::string>& path, nlohmann::json& value);
    // BadValue when a key inside value breaks the key rules or the tree gets too deep.
    DbOutcome set(const std::vector<std::string>& path, const nlohmann::json& value);
    DbOutcome remove(const std::vector<std::string>& path);

private:
    SqliteDb& db_;
};

}  // namespace server::cloud
