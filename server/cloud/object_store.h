#pragma once
// The object store: object bytes as files in one folder, their metadata in SQLite.
//
// Files are named by the store (random ids), never by the bucket or object name. An upload writes a
// hidden temporary file, fsyncs it, renames it to its final name and only then points the metadata
// row at it; the file it replaced is removed afterwards. A reader opens the file named by the row
// while it holds the database mutex, so it always reads one whole upload, old or new, even while
// another upload of the same object commits. After a crash the worst left behind is an
// unreferenced file, which open() sweeps away.
//
// Threads: every method may be called from several threads at once. Object bytes are read and
// written outside the database mutex; only the short metadata steps hold it.
// Names are checked by the caller (cloud_names.h) before they get here.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/cloud/sqlite_db.h"

namespace server::cloud {

struct ObjectMeta {
    std::string bucket;
    std::string name;
    std::string contentType;    // exactly as the uploader sent it
    std::string md5Hash;        // base64 of the MD5 of the bytes
    std::string downloadToken;  // kept across overwrites so that published media links stay valid
    std::int64_t size = 0;
    std::int64_t generation = 0;  // microseconds since the epoch, strictly growing per object
    std::int64_t createdMs = 0;
    std::int64_t updatedMs = 0;
};

enum class StoreStatus { Ok, NotFound, WrongToken, Failed };

struct StoreOutcome {
    StoreStatus status = StoreStatus::Ok;
    std::string error;  // one line when Failed; never holds object bytes or tokens
    bool ok() const { return status == StoreStatus::Ok; }
};

class ObjectStore {
public:
    // db must outlive the store and already hold the schema (cloud_schema.h). dir is created;
    // leftovers of interrupted uploads in it are removed. nullptr and error on failure.
    static std::unique_ptr<ObjectStore> open(SqliteDb& db, const std::filesystem::path& dir, std::string& error);

    // Creates or replaces the object; meta receives its new metadata.
    StoreOutcome put(const std::string& bucket, const std::string& name, const std::string& contentType,
                     const std::string& bytes, ObjectMeta& meta);
    StoreOutcome stat(const std::string& bucket, const std::string& name, ObjectMeta& meta);
    // The bytes of one whole upload. A given token must be the object's download token
    // (WrongToken otherwise); without one the bytes are served, as reads are open.
    StoreOutcome read(const std::string& bucket, const std::string& name, const std::optional<std::string>& token,
                      ObjectMeta& meta, std::string& bytes);
    StoreOutcome remove(const std::string& bucket, const std::string& name);

    // One page of the object names of a bucket that start with prefix, in byte order, after
    // `after` (exclusive). With byDirectory, a name that has a "/" after the prefix counts once,
    // as its folder (the prefix up to and including that "/"), in `folders`. At most maxResults
    // entries (names and folders together); `next` is where the next page starts, empty at the end.
    struct Listing {
        std::vector<std::string> names;
        std::vector<std::string> folders;
        std::string next;
    };
    StoreOutcome list(const std::string& bucket, const std::string& prefix, bool byDirectory,
                      const std::string& after, std::size_t maxResults, Listing& out);

    struct OpenKey {
    private:
        OpenKey() = default;
        friend class ObjectStore;
    };
    ObjectStore(OpenKey, SqliteDb& db, std::filesystem::path dir) : db_(db), dir_(std::move(dir)) {}

private:
    bool sweep(std::string& error);
    // With the database mutex held.
    bool selectRow(const std::string& bucket, const std::string& name, ObjectMeta& meta, std::string& file,
                   std::string& error);

    SqliteDb& db_;
    std::filesystem::path dir_;
};

}  // namespace server::cloud
