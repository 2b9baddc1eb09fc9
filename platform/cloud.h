#pragma once
// The cloud object store and cloud JSON database, as the app sees them: a REST client of
// plovik-server's "/v0/b/{bucket}/o" and "/db/{path}.json" endpoints (or a compatible service).
//
// Threads:
// - Make the store, take references, set the ID token and start operations on the frame-loop
//   thread.
// - Every operation runs on the store's transfer threads. Its onProgress and onTransferEnd
//   callbacks run there: they may only write to the log (or other thread-safe sinks), never touch
//   app state.
// - Its onMainThread callback, and the completion of the AsyncOperation it returns, run on the
//   frame-loop thread when the loop drains the MainThreadQueue given to the store; the operation
//   is counted in flight on that queue from its start until then, so the loop can settle it.
//   onTransferEnd always runs before onMainThread.
// Ownership: a CloudStore owns its HTTP client and transfer thread. References are small values
// that point at their store: the store must outlive every reference taken from it. The queue and
// the log must outlive the store. Destroying the store cancels what is in flight; each cancelled
// operation still completes, as a failure ("Request aborted"), when the queue is next drained.
// Failures: operations never throw; a failure is a failed base::Result whose error is one line
// ("HTTP/1.1 404 Not Found", "Cannot connect to destination host", ...) with the HTTP status as its
// code (0 when no reply came). Nothing is retried.
// Secrets: the ID token is sent as "Authorization: Bearer" and never logged or stored.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/engine/async.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"

namespace engine {
struct HttpRequest;
struct HttpResponse;
}  // namespace engine

namespace platform::cloud {

class TransferRunner;

// Which bytes a transfer's progress counts: those received or those sent.
enum class TransferDirection { Download, Upload };

struct TransferProgress {
    std::uint64_t bytesTransferred = 0;
    std::uint64_t totalByteCount = 0;  // 0 while unknown
};

// An object's metadata as the store reports it.
struct ObjectMetadata {
    std::string name;
    std::string bucket;
    std::string contentType;
    std::string md5Hash;         // base64 of the MD5 of the bytes
    std::string downloadTokens;  // the token that media download addresses carry
    std::string updated;         // RFC 3339 time of the last upload
    std::uint64_t size = 0;
};

// What a finished transfer reports.
struct Transfer {
    ObjectMetadata metadata;  // uploads and metadata reads
    std::uint64_t bytes = 0;  // bytes received (downloads) or sent (uploads)
};
using TransferResult = base::Result<Transfer>;

struct TransferCallbacks {
    std::function<void(const TransferProgress&)> onProgress;   // transfer thread, log only
    std::function<void(const TransferResult&)> onTransferEnd;  // transfer thread, once, log only
    std::function<void(const TransferResult&)> onMainThread;   // frame-loop thread, once
};

class CloudStore;

// A place in one bucket of the object store: the bucket root or an object path below it.
class StorageReference {
public:
    // Invalid. Operations on an invalid reference fail without a request; a reference with no store
    // at all (this constructor) completes them at once, calling both callbacks before returning.
    StorageReference() = default;

    bool valid() const { return store_ != nullptr && !bucket_.empty(); }
    const std::string& bucket() const { return bucket_; }
    const std::string& fullPath() const { return path_; }  // "" for the root

    // "LevelsData/x.json" below this place; empty segments are dropped.
    StorageReference child(std::string_view path) const;

    // Downloads the object into destination. The bytes go to a temporary file in destination's
    // folder (created if missing), renamed over destination only once complete: a reader sees the
    // old copy or the new one, never a part, and a failed download leaves the old copy as it was.
    engine::AsyncOperation<TransferResult> downloadToFile(std::filesystem::path destination,
                                                          TransferCallbacks callbacks = {}) const;
    // Uploads the local file with this content type (sent exactly as given). On success the
    // result holds the object's metadata (md5Hash among it).
    engine::AsyncOperation<TransferResult> uploadFile(std::filesystem::path source, std::string contentType,
                                                      TransferCallbacks callbacks = {}) const;
    engine::AsyncOperation<TransferResult> remove(TransferCallbacks callbacks = {}) const;
    engine::AsyncOperation<TransferResult> metadata(TransferCallbacks callbacks = {}) const;

    // The web download address of the object with its download token
    // (base + "/v0/b/" + bucket + "/o/" + encoded path + "?alt=media&token=" + token).
    std::string downloadUrl(const std::string& token) const;

private:
    friend class CloudStore;
    StorageReference(CloudStore* store, std::string bucket, std::string path)
        : store_(store), bucket_(std::move(bucket)), path_(std::move(path)) {}
    // Sends request for an object of this reference (failing at once when there is none), with
    // the ID token when one is set.
    engine::AsyncOperation<TransferResult> run(std::function<engine::HttpRequest()> makeRequest,
                                               std::function<TransferResult(const engine::HttpResponse&)> toResult,
                                               TransferCallbacks callbacks,
                                               TransferDirection direction) const;

    CloudStore* store_ = nullptr;  // borrowed
    std::string bucket_;
    std::string path_;
};

// A read of the database: the value at one path, with its children.
struct DataSnapshot {
    std::string key;                     // last key of the path; "" for the root
    bool exists = false;                 // false when the value is null
    std::string valueJson = "null";      // the value as compact JSON
    std::vector<DataSnapshot> children;  // members of an object (items of an array), in the
                                         // order the database delivered them

    std::vector<std::string> childKeys() const;
    // The value when it is a JSON string.
    std::optional<std::string> stringValue() const;
};

// A write (set, remove): nothing, or the failure.
using DatabaseWrite = base::Result<void>;
// A read: the value read, or the failure.
using DatabaseRead = base::Result<DataSnapshot>;

// R is DatabaseWrite or DatabaseRead, as the operation gives.
template <class R>
struct DatabaseCallbacks {
    std::function<void(const R&)> onTransferEnd;  // transfer thread, once, log only
    std::function<void(const R&)> onMainThread;   // frame-loop thread, once
};

// A path in the JSON database.
class DatabaseReference {
public:
    // Invalid: operations complete at once as failures, calling both callbacks before returning.
    DatabaseReference() = default;

    bool valid() const { return store_ != nullptr; }
    const std::vector<std::string>& keys() const { return keys_; }
    std::string key() const { return keys_.empty() ? std::string() : keys_.back(); }

    // "SavedLevels/town" below this path; empty segments are dropped.
    DatabaseReference child(std::string_view path) const;

    // Sets the value (JSON text) at this path, replacing what was there.
    engine::AsyncOperation<DatabaseWrite> setValueJson(std::string json,
                                                       DatabaseCallbacks<DatabaseWrite> callbacks = {}) const;
    // Sets a JSON string value.
    engine::AsyncOperation<DatabaseWrite> setString(const std::string& value,
                                                    DatabaseCallbacks<DatabaseWrite> callbacks = {}) const;
    engine::AsyncOperation<DatabaseWrite> removeValue(DatabaseCallbacks<DatabaseWrite> callbacks = {}) const;
    // Reads the value once; a path with nothing there gives a snapshot that does not exist.
    engine::AsyncOperation<DatabaseRead> getValueOnce(DatabaseCallbacks<DatabaseRead> callbacks = {}) const;

private:
    friend class CloudStore;
    DatabaseReference(CloudStore* store, std::vector<std::string> keys) : store_(store), keys_(std::move(keys)) {}
    template <class R>
    engine::AsyncOperation<R> run(engine::HttpRequest request,
                                  std::function<R(const engine::HttpResponse&)> toResult,
                                  DatabaseCallbacks<R> callbacks) const;

    CloudStore* store_ = nullptr;  // borrowed
    std::vector<std::string> keys_;
};

struct CloudConfig {
    std::string baseUrl;  // "http://127.0.0.1:PORT", no trailing slash
    std::string bucketA;  // "gs://name"
    std::string bucketB;
    std::string bucketC;

    // The cloud host (Settings::effectiveCloudHost()) and the three bucket addresses.
    static CloudConfig fromSettings(const engine::Settings& settings);
};

// The store handle: the default instance of the object store and the database.
class CloudStore {
public:
    CloudStore(CloudConfig config, engine::MainThreadQueue& queue, engine::Log& log);
    ~CloudStore();
    CloudStore(const CloudStore&) = delete;
    CloudStore& operator=(const CloudStore&) = delete;

    // The root of a bucket given by its address "gs://name" (a trailing "/" is allowed). Any other
    // form gives an invalid reference, and the log says so once per call (without the address).
    StorageReference rootOf(const std::string& bucketAddress);
    StorageReference rootA() { return rootOf(config_.bucketA); }
    StorageReference rootB() { return rootOf(config_.bucketB); }
    StorageReference rootC() { return rootOf(config_.bucketC); }
    // The root of the default database.
    DatabaseReference database() { return DatabaseReference(this, {}); }

    // The signed-in user's ID token, sent with every later request; empty sends none.
    void setIdToken(std::string token);

    const CloudConfig& config() const { return config_; }

private:
    friend class StorageReference;
    friend class DatabaseReference;

    // Adds "Authorization: Bearer" when a token is set.
    void authorize(engine::HttpRequest& request) const;

    CloudConfig config_;
    engine::MainThreadQueue& queue_;
    engine::Log& log_;
    mutable std::mutex tokenMutex_;
    std::string idToken_;
    std::unique_ptr<TransferRunner> runner_;
};

}  // namespace platform::cloud
