#include "server/cloud/object_store.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cstring>
#include <set>
#include <system_error>

#include "server/cloud/digest.h"

namespace server::cloud {
namespace {

constexpr const char* kObjectSuffix = ".obj";
constexpr const char* kPartSuffix = ".part";
// A reader whose file was replaced under it reads the row again; more than a few replacements in
// that moment mean something else is wrong.
constexpr int kReadAttempts = 8;
// Names read from the records at a time while a page of the listing is made.
constexpr std::size_t kNamesBatch = 256;

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ObjectMeta metaOf(storage::ObjectRow row) {
    ObjectMeta meta;
    meta.bucket = std::move(row.bucket);
    meta.name = std::move(row.name);
    meta.contentType = std::move(row.contentType);
    meta.md5Hash = std::move(row.md5Hash);
    meta.downloadToken = std::move(row.downloadToken);
    meta.size = row.size;
    meta.generation = row.generation;
    meta.createdMs = row.createdMs;
    meta.updatedMs = row.updatedMs;
    return meta;
}

}  // namespace

base::Result<std::unique_ptr<ObjectStore>> ObjectStore::open(storage::CloudRecords& records, storage::Blobs& blobs,
                                                             std::string prefix, storage::StoredBytes& storedBytes) {
    auto store = std::make_unique<ObjectStore>(Key{}, records, blobs, std::move(prefix), storedBytes);
    if (auto counted = store->countStored(); !counted) return counted.error();
    return store;
}

base::Result<void> ObjectStore::countStored() {
    auto listed = records_.objectFiles();
    if (!listed) return base::Error{"cannot count objects: " + listed.error().message, listed.error().code};
    std::uint64_t stored = 0;
    for (const auto& f : *listed) stored += static_cast<std::uint64_t>(f.size);
    storedBytes_.addStored(stored);
    return {};
}

base::Result<std::vector<bool>> ObjectStore::namesBlobs(const std::vector<std::string>& keys) {
    auto listed = records_.objectFiles();
    if (!listed) return base::Error{"cannot list objects: " + listed.error().message, listed.error().code};
    std::set<std::string> named;
    for (const auto& f : *listed) named.insert(f.file);
    std::vector<bool> out;
    out.reserve(keys.size());
    for (const std::string& key : keys) {
        if (!key.starts_with(prefix_)) {
            out.push_back(true);  // not the store's to judge
            continue;
        }
        const std::string file = key.substr(prefix_.size());
        // ".<id>.part" of older stores are never named; other names that are no object's are left alone.
        if (!file.ends_with(kObjectSuffix))
            out.push_back(!(file.size() > std::strlen(kPartSuffix) && file.ends_with(kPartSuffix)));
        else
            out.push_back(named.count(file) > 0);
    }
    return out;
}

base::Result<ObjectMeta> ObjectStore::put(const std::string& bucket, const std::string& name,
                                          const std::string& contentType, const std::string& bytes,
                                          const Writer& writer) {
    // Refused before any bytes are written when another account owns it; checked again where it
    // counts, in the transaction that changes the row.
    if (writer.owner) {
        auto current = records_.object(bucket, name);
        if (!current) return current.error();
        if (*current && !writer.mayChange((*current)->owner)) return notOwner();
    }
    auto room = storedBytes_.reserve(bytes.size());
    if (!room) return room.error();
    const auto id = newFileId();
    if (!id) return id.error();
    const std::string file = *id + kObjectSuffix;
    if (auto written = blobs_.put(prefix_ + file, bytes, contentType, storage::BlobAccess::ownerOnly); !written)
        return base::Error{"cannot write object file: " + written.error().message, written.error().code};
    const std::string md5 = md5Base64(bytes);

    auto token = newDownloadToken();  // kept only when the object is new
    if (!token) {
        (void)blobs_.remove(prefix_ + file);
        return token.error();
    }
    storage::ObjectRow row;
    const std::int64_t now = nowMicros();
    row.bucket = bucket;
    row.name = name;
    row.file = file;
    row.contentType = contentType;
    row.md5Hash = md5;
    row.downloadToken = *token;
    row.size = static_cast<std::int64_t>(bytes.size());
    row.generation = now;
    row.updatedMs = now / 1000;
    row.createdMs = row.updatedMs;
    row.owner = writer.ownerToStore();
    auto stored = records_.putObject(row, writer.owner);
    if (!stored || stored->change == storage::Change::notOwner) {
        (void)blobs_.remove(prefix_ + file);  // unnamed by any row: a failure here leaves what a sweep removes
        if (!stored) return stored.error();
        return notOwner();
    }
    room->keep();
    if (stored->replaced) {
        (void)blobs_.remove(prefix_ + stored->replaced->file);
        storedBytes_.release(static_cast<std::uint64_t>(stored->replaced->size));
    }
    return metaOf(std::move(stored->stored));
}

base::Result<ObjectStore::Listing> ObjectStore::list(const std::string& bucket, const std::string& prefix,
                                                     Folders folders, const std::string& after,
                                                     std::size_t maxResults) {
    Listing out;
    std::string last;
    std::string from = after;
    while (true) {
        auto batch = records_.objectNames(bucket, prefix, from, kNamesBatch);
        if (!batch) return base::Error{"cannot list objects: " + batch.error().message, batch.error().code};
        for (std::string& name : *batch) {
            const std::size_t slash = folders == Folders::byDelimiter ? name.find('/', prefix.size()) : std::string::npos;
            std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
            if (!folder.empty() && !out.folders.empty() && out.folders.back() == folder) continue;
            if (out.names.size() + out.folders.size() == maxResults) {
                out.next = last;
                return out;
            }
            // A folder's page mark sorts after every name in it: no UTF-8 byte is 0xFF.
            last = folder.empty() ? name : folder + "\xff";
            if (folder.empty()) out.names.push_back(std::move(name));
            else out.folders.push_back(std::move(folder));
        }
        if (batch->size() < kNamesBatch) return out;
        from = batch->back();
    }
}

base::Result<std::optional<ObjectMeta>> ObjectStore::stat(const std::string& bucket, const std::string& name) {
    auto row = records_.object(bucket, name);
    if (!row) return row.error();
    if (!*row) return std::optional<ObjectMeta>();
    return std::optional<ObjectMeta>(metaOf(std::move(**row)));
}

base::Result<ObjectStore::Opened> ObjectStore::read(const std::string& bucket, const std::string& name,
                                                    const std::optional<std::string>& token) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        auto row = records_.object(bucket, name);
        if (!row) return row.error();
        Opened opened;
        if (!*row) return opened;
        storage::ObjectRow& r = **row;
        if (token && (token->size() != r.downloadToken.size() ||
                      CRYPTO_memcmp(token->data(), r.downloadToken.data(), token->size()) != 0)) {
            opened.lookup = Lookup::wrongToken;
            return opened;
        }
        auto blob = blobs_.open(prefix_ + r.file);
        if (!blob) return base::Error{"cannot open object file: " + blob.error().message, blob.error().code};
        if (!*blob) continue;  // replaced or removed since the row was read
        opened.lookup = Lookup::found;
        opened.meta = metaOf(std::move(r));
        opened.body = std::move((*blob)->body);
        return opened;
    }
    return base::Error{"the object changed too often while it was opened"};
}

base::Result<Lookup> ObjectStore::remove(const std::string& bucket, const std::string& name, const Writer& writer) {
    auto removed = records_.removeObject(bucket, name, writer.owner);
    if (!removed) return removed.error();
    if (removed->change == storage::Change::notOwner) return notOwner();
    if (!removed->row) return Lookup::notFound;
    (void)blobs_.remove(prefix_ + removed->row->file);
    storedBytes_.release(static_cast<std::uint64_t>(removed->row->size));
    return Lookup::found;
}

}  // namespace server::cloud
