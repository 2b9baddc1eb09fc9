#include "server/cloud/object_routes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "net/url_encoding.h"
#include "server/auth/base64url.h"
#include "server/cloud/cloud_errors.h"
#include "server/cloud/cloud_names.h"
#include "server/cloud/cloud_service.h"

namespace server::cloud {
namespace {

constexpr std::string_view kPrefix = "/v0/b/";
constexpr std::size_t kSmallBody = 4096;  // GET and DELETE carry no body of use

// "2026-12-23T01:38:35.123Z"
std::string rfc3339(std::int64_t ms) {
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

// The parts of "/v0/b/{bucket}/o[/{object}]", decoded and checked.
struct Target {
    std::string bucket;
    std::optional<std::string> object;  // absent for ".../o"
};

// Either a Target or the response to send instead.
struct Parsed {
    std::optional<Target> target;
    server::Response failure;
};

Parsed parseTarget(const std::string& path) {
    Parsed p;
    p.failure = errorResponse(404, "Not Found.");
    if (path.compare(0, kPrefix.size(), kPrefix) != 0) return p;
    const std::string_view rest = std::string_view(path).substr(kPrefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return p;
    const std::string_view tail = rest.substr(slash);
    std::optional<std::string_view> objectEncoded;
    if (tail == "/o") {
    } else if (tail.starts_with("/o/")) {
        objectEncoded = tail.substr(3);
    } else {
        return p;
    }
    const auto bucket = net::percentDecode(rest.substr(0, slash));
    if (!bucket) {
        p.failure = errorResponse(400, "bucket name is badly encoded");
        return p;
    }
    if (auto bad = checkBucketName(*bucket)) {
        p.failure = errorResponse(400, *bad);
        return p;
    }
    Target t{*bucket, std::nullopt};
    if (objectEncoded) {
        const auto object = net::percentDecode(*objectEncoded);
        if (!object) {
            p.failure = errorResponse(400, "object name is badly encoded");
            return p;
        }
        if (auto bad = checkObjectName(*object)) {
            p.failure = errorResponse(400, *bad);
            return p;
        }
        t.object = *object;
    }
    p.target = std::move(t);
    return p;
}

server::Response storeFailure(const StoreOutcome& outcome) {
    switch (outcome.status) {
        case StoreStatus::NotFound:
            return errorResponse(404, "Not Found.");
        case StoreStatus::WrongToken:
            return errorResponse(403, "Permission denied.");
        default:
            return errorResponse(500, outcome.error);
    }
}

}  // namespace

std::string metadataJson(const ObjectMeta& meta) {
    const nlohmann::ordered_json j = {
        {"name", meta.name},
        {"bucket", meta.bucket},
        {"generation", std::to_string(meta.generation)},
        {"metageneration", "1"},
        {"contentType", meta.contentType},
        {"timeCreated", rfc3339(meta.createdMs)},
        {"updated", rfc3339(meta.updatedMs)},
        {"storageClass", "STANDARD"},
        {"size", std::to_string(meta.size)},
        {"md5Hash", meta.md5Hash},
        {"contentEncoding", "identity"},
        {"downloadTokens", meta.downloadToken},
    };
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ObjectRoutes::registerRoutes(server::Router& router) {
    const std::string prefix(kPrefix);
    router.addPrefix("POST", prefix, kMaxObjectBytes, guarded([this](const server::Request& r) { return upload(r); }));
    router.addPrefix("GET", prefix, kSmallBody, guarded([this](const server::Request& r) { return get(r); }));
    router.addPrefix("DELETE", prefix, kSmallBody, guarded([this](const server::Request& r) { return remove(r); }));
}

server::Response ObjectRoutes::upload(const server::Request& request) {
    Parsed parsed = parseTarget(request.path);
    if (!parsed.target) return parsed.failure;
    if (parsed.target->object) return errorResponse(404, "Not Found.");  // uploads name the object in the query
    const auto name = request.queryValue("name");
    if (!name) return errorResponse(400, "object name missing");
    if (auto bad = checkObjectName(*name)) return errorResponse(400, *bad);
    std::string type = request.header("content-type");
    if (type.empty()) type = "application/octet-stream";
    if (auto bad = checkContentType(type)) return errorResponse(400, *bad);
    if (request.body.size() > kMaxObjectBytes) return errorResponse(413, "object larger than 16 MiB");
    if (auto refused = access_.refuse(request)) return *refused;

    ObjectMeta meta;
    const StoreOutcome outcome = store_.put(parsed.target->bucket, *name, type, request.body, meta);
    if (!outcome.ok()) return storeFailure(outcome);
    return server::Response::json(200, metadataJson(meta));
}

server::Response ObjectRoutes::get(const server::Request& request) {
    Parsed parsed = parseTarget(request.path);
    if (!parsed.target) return parsed.failure;
    if (!parsed.target->object) return list(parsed.target->bucket, request);
    const Target& t = *parsed.target;
    ObjectMeta meta;
    if (request.queryValue("alt") == std::optional<std::string>("media")) {
        server::Response r;
        const StoreOutcome outcome = store_.read(t.bucket, *t.object, request.queryValue("token"), meta, r.body);
        if (!outcome.ok()) return storeFailure(outcome);
        r.status = 200;
        r.contentType = meta.contentType;
        r.headers.emplace_back("Cache-Control", "private, max-age=0");
        return r;
    }
    const StoreOutcome outcome = store_.stat(t.bucket, *t.object, meta);
    if (!outcome.ok()) return storeFailure(outcome);
    return server::Response::json(200, metadataJson(meta));
}

// GET .../o?prefix=P&delimiter=/&maxResults=N&pageToken=T: the names of a bucket, as the object
// store REST shape lists them (items with name and bucket; folders as prefixes; no tokens).
server::Response ObjectRoutes::list(const std::string& bucket, const server::Request& request) {
    const std::string prefix = request.queryValue("prefix").value_or("");
    if (prefix.size() > 1024) return errorResponse(400, "prefix is too long");
    const std::string delimiter = request.queryValue("delimiter").value_or("");
    if (!delimiter.empty() && delimiter != "/") return errorResponse(400, "only \"/\" is supported as delimiter");
    std::size_t maxResults = 1000;
    if (auto m = request.queryValue("maxResults")) {
        std::size_t v = 0;
        const auto [end, ec] = std::from_chars(m->data(), m->data() + m->size(), v);
        if (ec != std::errc() || end != m->data() + m->size() || v == 0) return errorResponse(400, "bad maxResults");
        maxResults = std::min<std::size_t>(v, 1000);
    }
    std::string after;
    if (auto token = request.queryValue("pageToken"); token && !token->empty()) {
        auto decoded = auth::base64UrlDecode(*token);
        if (!decoded) return errorResponse(400, "bad pageToken");
        after = std::move(*decoded);
    }
    ObjectStore::Listing listing;
    const StoreOutcome outcome = store_.list(bucket, prefix, !delimiter.empty(), after, maxResults, listing);
    if (!outcome.ok()) return storeFailure(outcome);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& name : listing.names) items.push_back({{"name", name}, {"bucket", bucket}});
    nlohmann::ordered_json j = {{"prefixes", listing.folders}, {"items", std::move(items)}};
    if (!listing.next.empty()) j["nextPageToken"] = auth::base64UrlEncode(listing.next);
    return server::Response::json(200, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

server::Response ObjectRoutes::remove(const server::Request& request) {
    Parsed parsed = parseTarget(request.path);
    if (!parsed.target) return parsed.failure;
    if (!parsed.target->object) return errorResponse(404, "Not Found.");
    if (auto refused = access_.refuse(request)) return *refused;
    const StoreOutcome outcome = store_.remove(parsed.target->bucket, *parsed.target->object);
    if (!outcome.ok()) return storeFailure(outcome);
    server::Response r;
    r.status = 204;
    r.contentType.clear();
    return r;
}

}  // namespace server::cloud
