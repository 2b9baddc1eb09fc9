#pragma once
// The records of the cloud routes: object metadata (which blob holds an object's bytes, with its
// type, hash, download token and times) and the JSON database's leaves (one row per leaf, keyed by
// its path "/a/b"; the root leaf, if any, is ""; a leaf never has a row below it). The cloud's
// ObjectStore and JsonDatabase reach them only through this interface: the data folder's
// "cloud/cloud.sqlite" (SqliteCloudRecords) or PostgreSQL (PostgresRecords), shared by servers.
//
// Contract shared by every implementation: each operation is one transaction; names and paths
// compare byte-wise; reads see one snapshot. Owner rules: every object and leaf keeps the owner
// key of the account that wrote it ("" for none). A write for a writer (an owner key; nullopt for
// open writes, which apply no rules) is refused, changing nothing, when something it would
// replace or remove has another owner; a thing with no owner may be taken by any writer. Threads: any thread. Failures come back as
// base::Result errors (kUnavailableStatus when the store cannot be reached), never thrown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "server/storage/stored_bytes.h"

namespace server::storage {

struct ObjectRow {
    std::string bucket;
    std::string name;
    std::string file;  // the blob's name under the object prefix
    std::string contentType;
    std::string md5Hash;
    std::string downloadToken;
    std::int64_t size = 0;
    std::int64_t generation = 0;
    std::int64_t createdMs = 0;
    std::int64_t updatedMs = 0;
    std::string owner;  // the owner key; "" for none
};

// What a write did under the owner rules.
enum class Change {
    done,
    notOwner,  // refused: something it would change has another owner; nothing changed
};

using Writer = std::optional<std::string>;  // the writer's owner key; nullopt: open writes

struct StoredFile {
    std::string file;
    std::int64_t size = 0;
};

using Leaf = std::pair<std::string, std::string>;  // full path, value as JSON text

class CloudRecords {
public:
    virtual ~CloudRecords() = default;

    virtual base::Result<std::optional<ObjectRow>> object(const std::string& bucket, const std::string& name) = 0;
    // Creates or replaces the row of row.bucket and row.name for writer. A row replaced keeps its
    // download token and creation time (and its owner, when row.owner is ""), and the generation
    // grows past its own (row.generation otherwise).
    struct PutObject {
        Change change = Change::done;
        ObjectRow stored;
        std::optional<ObjectRow> replaced;
    };
    virtual base::Result<PutObject> putObject(const ObjectRow& row, const Writer& writer) = 0;
    // The row removed; none when there was none (or the writer may not remove it).
    struct Removed {
        Change change = Change::done;
        std::optional<ObjectRow> row;
    };
    virtual base::Result<Removed> removeObject(const std::string& bucket, const std::string& name,
                                               const Writer& writer) = 0;
    // Up to limit names of bucket's objects that start with prefix and sort after `after`, in byte
    // order.
    virtual base::Result<std::vector<std::string>> objectNames(const std::string& bucket, const std::string& prefix,
                                                               const std::string& after, std::size_t limit) = 0;
    // Every object's blob and size (for the sweep of blobs no row names).
    virtual base::Result<std::vector<StoredFile>> objectFiles() = 0;

    // The leaf at path, or else every leaf below it, from one snapshot.
    struct LeavesAt {
        std::optional<std::string> leaf;
        std::vector<Leaf> below;  // in byte order of their paths
    };
    virtual base::Result<LeavesAt> leavesAt(const std::string& path) = 0;
    // Removes the leaf at each path of `above`, the leaf at path and every leaf below it, and
    // stores leaves owned by writer ("" for open writes), all in one transaction. The bytes (paths and values) it adds beyond those it
    // removes are room taken from bound first: an error with code kStorageFullStatus when they
    // do not fit, and then nothing changes; bytes it removes beyond those it adds are given back.
    virtual base::Result<Change> replaceLeaves(const std::string& path, const std::vector<std::string>& above,
                                               const std::vector<Leaf>& leaves, const Writer& writer,
                                               StoredBytes& bound) = 0;
    // Removes the leaf at path and every leaf below it, giving their bytes back to bound.
    virtual base::Result<Change> removeLeaves(const std::string& path, const Writer& writer, StoredBytes& bound) = 0;
    // The bytes of every stored leaf.
    virtual base::Result<std::uint64_t> leafBytes() = 0;
};

}  // namespace server::storage
