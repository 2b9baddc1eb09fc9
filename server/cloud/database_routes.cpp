#include "server/cloud/database_routes.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "net/json_depth.h"
#include "net/url_encoding.h"
#include "server/cloud/cloud_errors.h"
#include "server/cloud/cloud_names.h"
#include "server/cloud/cloud_service.h"

namespace server::cloud {
namespace {

constexpr std::string_view kPrefix = "/db/";
constexpr std::string_view kSuffix = ".json";
constexpr std::size_t kSmallBody = 4096;

struct ParsedPath {
    std::optional<std::vector<std::string>> keys;
    server::Response failure;
};

ParsedPath parsePath(const std::string& path) {
    ParsedPath p;
    if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) || path.size() < kPrefix.size() + kSuffix.size()) {
        p.failure = errorResponse(404, "Not Found.");
        return p;
    }
    const std::string_view inner =
        std::string_view(path).substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
    std::vector<std::string> keys;
    size_t start = 0;
    while (!inner.empty()) {
        const size_t slash = inner.find('/', start);
        const std::string_view piece = inner.substr(start, slash == std::string_view::npos ? slash : slash - start);
        const auto key = net::percentDecode(piece);
        if (!key) {
            p.failure = errorResponse(400, "key is badly encoded");
            return p;
        }
        if (auto bad = checkDbKey(*key)) {
            p.failure = errorResponse(400, *bad);
            return p;
        }
        keys.push_back(*key);
        if (keys.size() > static_cast<size_t>(kMaxDbDepth)) {
            p.failure = errorResponse(400, "path deeper than 32 keys");
            return p;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    p.keys = std::move(keys);
    return p;
}

server::Response dbFailure(const DbOutcome& outcome) {
    return errorResponse(outcome.status == DbOutcome::Status::BadValue ? 400 : 500, outcome.error);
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
    ParsedPath parsed = parsePath(request.path);
    if (!parsed.keys) return parsed.failure;
    nlohmann::json value;
    const DbOutcome outcome = database_.get(*parsed.keys, value);
    if (!outcome.ok()) return dbFailure(outcome);
    return server::Response::json(200, dumpValue(value));
}

server::Response DatabaseRoutes::put(const server::Request& request) {
    ParsedPath parsed = parsePath(request.path);
    if (!parsed.keys) return parsed.failure;
    if (request.body.size() > kMaxDbBodyBytes) return errorResponse(413, "body larger than 1 MiB");
    if (net::jsonNestingDepth(request.body) + static_cast<int>(parsed.keys->size()) > kMaxDbDepth)
        return errorResponse(400, "value nests deeper than 32 levels");
    const nlohmann::json value = nlohmann::json::parse(request.body, nullptr, false);
    if (value.is_discarded()) return errorResponse(400, "body is not JSON");
    if (auto refused = access_.refuse(request)) return *refused;
    if (const DbOutcome outcome = database_.set(*parsed.keys, value); !outcome.ok()) return dbFailure(outcome);
    nlohmann::json stored;
    if (const DbOutcome outcome = database_.get(*parsed.keys, stored); !outcome.ok()) return dbFailure(outcome);
    return server::Response::json(200, dumpValue(stored));
}

server::Response DatabaseRoutes::remove(const server::Request& request) {
    ParsedPath parsed = parsePath(request.path);
    if (!parsed.keys) return parsed.failure;
    if (auto refused = access_.refuse(request)) return *refused;
    if (const DbOutcome outcome = database_.remove(*parsed.keys); !outcome.ok()) return dbFailure(outcome);
    return server::Response::json(200, "null");
}

}  // namespace server::cloud
