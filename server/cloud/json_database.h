#pragma once
// The JSON database: one tree of values addressed by key paths, stored one record per leaf
// (storage/cloud_records.h: SQLite in the data folder, or PostgreSQL).
//
// Semantics follow the realtime-database model the app was made for: setting a path replaces the
// whole subtree there (and turns a leaf above it into an object); null, {} and [] store nothing, so
// setting them removes the path; a read of a path with nothing under it gives null. Objects come back
// with their children in byte-wise key order; an object whose keys are exactly "0".."n-1" comes back
// as an array (arrays are stored that way). The bytes of the stored leaves (path and value) count
// against the server's bound on stored bytes.
//
// Threads: any thread. Reads run side by side, each on one snapshot; writes take turns.
// Keys are checked by the caller (checkDbKey) for paths; keys inside a value are checked here.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "server/cloud/writer.h"
#include "server/storage/cloud_records.h"
#include "server/storage/stored_bytes.h"

namespace server::cloud {

inline constexpr int kMaxDbDepth = 32;  // path keys plus nesting of the value

class JsonDatabase {
public:
    // records and storedBytes must outlive this object.
    JsonDatabase(storage::CloudRecords& records, storage::StoredBytes& storedBytes)
        : records_(records), storedBytes_(storedBytes) {}

    // Adds the bytes already stored to storedBytes; once, when the service opens.
    base::Result<void> countStored();

    base::Result<nlohmann::json> get(const std::vector<std::string>& path);

    // The value a request body holds, to be stored pathKeys keys deep: an error ("value nests
    // deeper than 32 levels", "body is not JSON") when it would nest too deep or is not JSON text.
    // The nesting is bounded before anything is parsed.
    static base::Result<nlohmann::json> readValue(std::string_view body, std::size_t pathKeys);

    // A value checked and cut into the leaves it stores at path.
    struct Prepared {
        std::vector<std::string> path;
        std::vector<std::pair<std::string, std::string>> leaves;  // full path, value as JSON text
    };
    // An error when a key inside value breaks the key rules or the tree gets too deep: the
    // value is refused, nothing is stored.
    static base::Result<Prepared> prepare(const std::vector<std::string>& path, const nlohmann::json& value);
    // Replaces the subtree at the prepared path for writer, who owns the leaves it stores. An
    // error with code storage::kStorageFullStatus when the value does not fit, or kNotOwnerStatus
    // when a leaf it would replace (below the path, or one above it) belongs to another account;
    // then nothing changes. Any other error is a storage failure.
    base::Result<void> set(const Prepared& value, const Writer& writer);
    // Removes the subtree at path; an error with code kNotOwnerStatus, and nothing removed, unless
    // writer may change every leaf in it.
    base::Result<void> remove(const std::vector<std::string>& path, const Writer& writer);

private:
    storage::CloudRecords& records_;
    storage::StoredBytes& storedBytes_;
};

}  // namespace server::cloud
