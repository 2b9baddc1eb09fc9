#pragma once
// The object store: object bytes as blobs under one key prefix (storage/blobs.h; the data folder's
// "cloud/objects/" files), their metadata in SQLite.
//
// Blobs are named by the store (random ids, never used twice), never by the bucket or object name.
// An upload puts its blob whole and only then points the metadata row at it; the blob it replaced
// is removed afterwards. A reader opens the blob its row names and keeps it open while it sends
// it, so it always sends one whole upload, old or new, even while another upload of the same
// object commits: when the blob has gone between reading the row and opening it, the row is read
// again. After a crash the worst left behind is an unreferenced blob, which open() sweeps away.
//
// Threads: every method may be called from several threads at once. Reads of metadata run side
// by side; object bytes are read and written outside any database lock.
// Names are checked by the caller (cloud_names.h) before they get here. Storage failures come back
// as errors; an object that is not there, or a wrong token, is an ordinary outcome.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "server/cloud/writer.h"
#include "server/file_body.h"
#include "server/storage/blobs.h"
#include "server/storage/sqlite.h"
#include "server/storage/stored_bytes.h"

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

enum class Lookup { found, notFound, wrongToken };

// Whether a bucket's names are listed one by one or collapsed into folders at each "/".
enum class Folders { none, byDelimiter };

class ObjectStore {
public:
    // db must outlive the store and already hold the schema (cloud_schema.h); so must blobs and
    // storedBytes, which bounds the bytes of all objects together. Leftovers of interrupted uploads
    // under prefix (which ends in "/") are removed, and the bytes of the objects are counted in
    // storedBytes.
    static base::Result<std::unique_ptr<ObjectStore>> open(storage::Sqlite& db, storage::Blobs& blobs,
                                                           std::string prefix, storage::StoredBytes& storedBytes);

    // Creates or replaces the object for writer, who owns a new object; gives its new metadata.
    // An error with code storage::kStorageFullStatus when the bytes do not fit, or kNotOwnerStatus
    // when another account owns the object; then nothing is kept.
    base::Result<ObjectMeta> put(const std::string& bucket, const std::string& name, const std::string& contentType,
                                 const std::string& bytes, const Writer& writer);
    // The metadata; nullopt when there is no such object.
    base::Result<std::optional<ObjectMeta>> stat(const std::string& bucket, const std::string& name);
    // One whole upload, opened for reading. A given token must be the object's download token
    // (wrongToken otherwise); without one the bytes are served, as reads are open.
    struct Opened {
        Lookup lookup = Lookup::notFound;
        ObjectMeta meta;              // when found
        std::optional<FileBody> body;  // when found
    };
    base::Result<Opened> read(const std::string& bucket, const std::string& name,
                              const std::optional<std::string>& token);
    // found when it was removed, notFound when there was nothing to remove; an error with code
    // kNotOwnerStatus when another account owns it (nothing removed).
    base::Result<Lookup> remove(const std::string& bucket, const std::string& name, const Writer& writer);

    // One page of the object names of a bucket that start with prefix, in byte order, after
    // `after` (exclusive). By delimiter, a name that has a "/" after the prefix counts once, as its
    // folder (the prefix up to and including that "/"), in `folders`. At most maxResults entries
    // (names and folders together); `next` is where the next page starts, empty at the end.
    struct Listing {
        std::vector<std::string> names;
        std::vector<std::string> folders;
        std::string next;
    };
    base::Result<Listing> list(const std::string& bucket, const std::string& prefix, Folders folders,
                               const std::string& after, std::size_t maxResults);

    class Key {
        friend class ObjectStore;
        Key() = default;
    };
    ObjectStore(Key, storage::Sqlite& db, storage::Blobs& blobs, std::string prefix, storage::StoredBytes& storedBytes)
        : db_(db), blobs_(blobs), prefix_(std::move(prefix)), storedBytes_(storedBytes) {}

private:
    base::Result<void> sweep();

    storage::Sqlite& db_;
    storage::Blobs& blobs_;
    std::string prefix_;
    storage::StoredBytes& storedBytes_;
};

}  // namespace server::cloud
