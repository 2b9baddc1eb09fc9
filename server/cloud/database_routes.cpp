/*
 * Answers GET, PUT and DELETE on the JSON database. Each handler turns the URL path into a list of
 * keys, calls JsonDatabase with them and turns the result or error into a JSON reply. The two
 * writing handlers also ask WriteAccess who is writing and refuse protected nodes, both before the
 * database is changed; the writer is then passed along so that data of another owner can be
 * refused.
 */
#include "server/cloud/database_routes.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "net/url_encoding.h"
#include "server/cloud/cloud_errors.h"
#include "server/cloud/cloud_names.h"
#include "server/cloud/cloud_service.h"

namespace server::cloud {
namespace {

constexpr std::string_view kPrefix = "/db/";
constexpr std::string_view kSuffix = ".json";
constexpr std::size_t kSmallBody = 4096;

// The keys of a database path, or the error (its code the status) to answer instead.
base::Result<std::vector<std::string>> parsePath(const std::string& path) {
    if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) || path.size() < kPrefix.size() + kSuffix.size())
        return base::Error{"Not Found.", 404};
    // What lies between prefix and suffix; for "/db/.json" (4 + 5 characters) it is empty, so the
    // loop is skipped and the empty key list means the root.
    const std::string_view inner =
        std::string_view(path).substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
    std::vector<std::string> keys;
    size_t start = 0;
    // Splits before decoding, so an encoded slash stays inside its key and meets checkDbKey
    // instead of adding a level. For example "a/%62" gives the keys "a" and "b". The last piece
    // leaves the loop by break.
    while (!inner.empty()) {
        const size_t slash = inner.find('/', start);
        const std::string_view piece = inner.substr(start, slash == std::string_view::npos ? slash : slash - start);
        const auto key = net::percentDecode(piece);
        if (!key) return base::Error{"key is badly encoded", 400};
        if (auto ok = checkDbKey(*key); !ok) return base::Error{ok.error().message, 400};
        keys.push_back(*key);
        if (keys.size() > static_cast<size_t>(kMaxDbDepth)) return base::Error{"path deeper than 32 keys", 400};
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return keys;
}


// The root and the top-level nodes the app keeps its records in are never written whole: a write
// there would replace or remove every account's records at once. Their children stay writable.
bool isProtectedNode(const std::vector<std::string>& keys) {
    static const char* const kAppNodes[] = {"SavedLevels"};
    if (keys.empty()) return true;
    // Keys are compared after decoding, so "/db/%53avedLevels.json" is caught too, while
    // "/db/SavedLevels/x.json" has two keys and passes.
    if (keys.size() > 1) return false;
    for (const char* node : kAppNodes)
        if (keys[0] == node) return true;
    return false;
}

server::Response refusedWrite(const base::Error& error) {
    if (error.code == kNotOwnerStatus) return errorResponse(403, "Permission denied.");
    return storageFailure(error);
}

std::string dumpValue(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void DatabaseRoutes::registerRoutes(server::Router& router) {
    const std::string prefix(kPrefix);
    router.addPrefix("GET", prefix, kSmallBody, guarded([this](const server::Request& r) { return get(r); }));
    router.addPrefix("PUT", prefix, kMaxDbBodyBytes, guarded([this](const server::Request& r) { return put(r); }));
    router.addPrefix("DELETE", prefix, kSmallBody, guarded([this](const server::Request& r) { return remove(r); }));
}

server::Response DatabaseRoutes::get(const server::Request& request) {
    auto keys = parsePath(request.path);
    if (!keys) return errorResponse(keys.error());
    auto value = database_.get(*keys);
    if (!value) return storageFailure(value.error());
    return server::Response::json(200, dumpValue(*value));
}

server::Response DatabaseRoutes::put(const server::Request& request) {
    auto keys = parsePath(request.path);
    if (!keys) return errorResponse(keys.error());
    if (request.body.size() > kMaxDbBodyBytes) return errorResponse(413, "body larger than 1 MiB");
    // The key count goes in because path and body share one depth limit. A body that fails here
    // gets 400 before the writer is checked.
    const auto value = JsonDatabase::readValue(request.body.text(), keys->size());
    if (!value) return errorResponse(400, value.error().message);
    auto writer = access_.check(request);
    if (!writer) return unauthorized(writer.error());
    if (isProtectedNode(*keys)) return errorResponse(403, "Permission denied.");
    // Flattening is done before set, so a bad key deep in the body gives 400 with nothing written.
    auto prepared = JsonDatabase::prepare(*keys, *value);
    if (!prepared) return errorResponse(400, prepared.error().message);
    if (auto stored = database_.set(*prepared, *writer); !stored) return refusedWrite(stored.error());
    // Read back rather than echoed: nulls and empty containers are gone, and an object with just
    // the keys "0" and "1" returns as an array.
    auto stored = database_.get(*keys);
    if (!stored) return storageFailure(stored.error());
    return server::Response::json(200, dumpValue(*stored));
}

server::Response DatabaseRoutes::remove(const server::Request& request) {
    auto keys = parsePath(request.path);
    if (!keys) return errorResponse(keys.error());
    auto writer = access_.check(request);
    if (!writer) return unauthorized(writer.error());
    // JsonDatabase::remove has no such rule of its own, so this test must stay ahead of the call.
    if (isProtectedNode(*keys)) return errorResponse(403, "Permission denied.");
    if (auto removed = database_.remove(*keys, *writer); !removed) return refusedWrite(removed.error());
    return server::Response::json(200, "null");
}

}  // namespace server::cloud
