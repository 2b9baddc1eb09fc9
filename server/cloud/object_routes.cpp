/*
 * Turns HTTP requests into calls on the object store and the store's results back into responses.
 * Each handler first cuts the raw path into a bucket and an optional object name; whether the
 * object is present decides if the request means one object or the bucket as a whole. The two
 * writing handlers then ask the access rules for a writer and pass it on to the store, which
 * judges ownership itself, while reads skip that step. Nothing is remembered between requests.
 */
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

// The trailing slash is part of the prefix, so what parseTarget finds behind it starts with the
// bucket name.
constexpr std::string_view kPrefix = "/v0/b/";
constexpr std::size_t kSmallBody = 4096;  // GET and DELETE carry no body of use

// "2026-12-23T01:38:35.123Z"
std::string rfc3339(std::int64_t ms) {
    // 1500 ms splits into second 1 here and 500 for the fraction below, giving
    // "1970-01-01T00:00:01.500Z".
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // Fills the caller's own tm; plain gmtime shares one static buffer, which handlers on several
    // threads would overwrite for each other.
    gmtime_r(&secs, &tm);
    // Seven ints at their widest (11 characters), 7 separators and the terminator need 85 bytes,
    // so nothing is cut off.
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

// The Target, or the error (its code the status) to answer instead.
base::Result<Target> parseTarget(const std::string& path) {
    const base::Error notFound{"Not Found.", 404};
    if (path.compare(0, kPrefix.size(), kPrefix) != 0) return notFound;
    const std::string_view rest = std::string_view(path).substr(kPrefix.size());
    // The split runs on the still encoded text, so an encoded slash cannot move it.
    // "/v0/b/pics/o/a%2Fb.png" gives bucket "pics" and tail "/o/a%2Fb.png"; only afterwards is the
    // object decoded to "a/b.png".
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return notFound;
    const std::string_view tail = rest.substr(slash);
    std::optional<std::string_view> objectEncoded;
    if (tail == "/o") {
    } else if (tail.starts_with("/o/")) {
        // Everything after "/o/" is the object, further raw slashes included. A path ending in
        // "/o/" gives an empty but present name, which goes to checkObjectName and is not taken
        // for a listing.
        objectEncoded = tail.substr(3);
    } else {
        // The tail must be "/o" exactly or go on with a slash: "/other" ends here.
        return notFound;
    }
    const auto bucket = net::percentDecode(rest.substr(0, slash));
    if (!bucket) return base::Error{"bucket name is badly encoded", 400};
    // Only the message of the name check is passed on; the status is set to 400 here, since
    // callers use the error's code as the HTTP status.
    if (auto ok = checkBucketName(*bucket); !ok) return base::Error{ok.error().message, 400};
    Target t{*bucket, std::nullopt};
    if (objectEncoded) {
        const auto object = net::percentDecode(*objectEncoded);
        if (!object) return base::Error{"object name is badly encoded", 400};
        if (auto ok = checkObjectName(*object); !ok) return base::Error{ok.error().message, 400};
        t.object = *object;
    }
    return t;
}

server::Response notFound() { return errorResponse(404, "Not Found."); }

// Ownership is the one refusal answered here with 403. Other errors of put and remove, a full
// store among them, go to storageFailure.
server::Response refusedWrite(const base::Error& error) {
    if (error.code == kNotOwnerStatus) return errorResponse(403, "Permission denied.");
    return storageFailure(error);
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
    // The default error handler throws on invalid UTF-8. With replace, such bytes become U+FFFD,
    // so an odd stored string cannot make the metadata unreadable. The -1 keeps the output on one
    // line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The handlers capture this, so the object must stay alive, at the same address, for as long as
// the router can call them. Only POST gets the large body limit.
void ObjectRoutes::registerRoutes(server::Router& router) {
    const std::string prefix(kPrefix);
    router.addPrefix("POST", prefix, kMaxObjectBytes, guarded([this](const server::Request& r) { return upload(r); }));
    router.addPrefix("GET", prefix, kSmallBody, guarded([this](const server::Request& r) { return get(r); }));
    router.addPrefix("DELETE", prefix, kSmallBody, guarded([this](const server::Request& r) { return remove(r); }));
}

// Path, name, type and size are checked before the writer, so a malformed upload gets its 4xx
// answer even when it carries no valid credentials. The store is reached only when all of them
// pass.
server::Response ObjectRoutes::upload(const server::Request& request) {
    auto target = parseTarget(request.path);
    if (!target) return errorResponse(target.error());
    if (target->object) return notFound();  // uploads name the object in the query
    const auto name = request.queryValue("name");
    if (!name) return errorResponse(400, "object name missing");
    if (auto ok = checkObjectName(*name); !ok) return errorResponse(400, ok.error().message);
    std::string type = request.header("content-type");
    if (type.empty()) type = "application/octet-stream";
    if (auto ok = checkContentType(type); !ok) return errorResponse(400, ok.error().message);
    // A body of exactly kMaxObjectBytes is still accepted.
    if (request.body.size() > kMaxObjectBytes) return errorResponse(413, "object larger than 16 MiB");
    auto writer = access_.check(request);
    if (!writer) return unauthorized(writer.error());

    auto meta = store_.put(target->bucket, *name, type, request.body, *writer);
    if (!meta) return refusedWrite(meta.error());
    return server::Response::json(200, metadataJson(*meta));
}

server::Response ObjectRoutes::get(const server::Request& request) {
    auto target = parseTarget(request.path);
    if (!target) return errorResponse(target.error());
    if (!target->object) return list(target->bucket, request);
    const Target& t = *target;
    // A missing alt compares unequal to "media", so it falls through to the metadata answer, as
    // does an alt with another value.
    if (request.queryValue("alt") == std::optional<std::string>("media")) {
        auto opened = store_.read(t.bucket, *t.object, request.queryValue("token"));
        if (!opened) return storageFailure(opened.error());
        // A missing object and a wrong token are successful results of read, not errors. Both must
        // be sorted out before the body is dereferenced below, because it is set only for
        // Lookup::found.
        if (opened->lookup == Lookup::notFound) return notFound();
        if (opened->lookup == Lookup::wrongToken) return errorResponse(403, "Permission denied.");
        server::Response r = server::Response::withFile(200, opened->meta.contentType, std::move(*opened->body));
        // Shared caches may not store the bytes, and a browser's copy is stale at once, so an
        // overwrite under the same URL is noticed.
        r.headers.emplace_back("Cache-Control", "private, max-age=0");
        return r;
    }
    auto meta = store_.stat(t.bucket, *t.object);
    if (!meta) return storageFailure(meta.error());
    // Two layers: the outer result says whether the lookup worked, the inner optional whether the
    // object exists.
    if (!*meta) return notFound();
    return server::Response::json(200, metadataJson(**meta));
}

// GET .../o?prefix=P&delimiter=/&maxResults=N&pageToken=T: the names of a bucket, as the object
// store REST shape lists them (items with name and bucket; folders as prefixes; no tokens).
server::Response ObjectRoutes::list(const std::string& bucket, const server::Request& request) {
    const std::string prefix = request.queryValue("prefix").value_or("");
    if (prefix.size() > 1024) return errorResponse(400, "prefix is too long");
    const std::string delimiter = request.queryValue("delimiter").value_or("");
    if (!delimiter.empty() && delimiter != "/") return errorResponse(400, "only \"/\" is supported as delimiter");
    // 1000 is both the default and the ceiling: a request for 5000 is lowered to it, not refused.
    std::size_t maxResults = 1000;
    if (auto m = request.queryValue("maxResults")) {
        std::size_t v = 0;
        const auto [end, ec] = std::from_chars(m->data(), m->data() + m->size(), v);
        // The whole text must be digits: "12x" stops early, "-1" does not parse and a number too
        // large sets ec. Zero is refused because the store's page would be full before its first
        // entry and give an empty continuation mark, which reads as the end of the list.
        if (ec != std::errc() || end != m->data() + m->size() || v == 0) return errorResponse(400, "bad maxResults");
        maxResults = std::min<std::size_t>(v, 1000);
    }
    std::string after;
    if (auto token = request.queryValue("pageToken"); token && !token->empty()) {
        // The mark may hold the byte 0xFF after a folder, which is not valid UTF-8 and could not
        // travel in JSON as it is; hence base64url in both directions. An empty token means the
        // first page.
        auto decoded = auth::base64UrlDecode(*token);
        if (!decoded) return errorResponse(400, "bad pageToken");
        after = std::move(*decoded);
    }
    auto listing =
        store_.list(bucket, prefix, delimiter.empty() ? Folders::none : Folders::byDelimiter, after, maxResults);
    if (!listing) return storageFailure(listing.error());
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& name : listing->names) items.push_back({{"name", name}, {"bucket", bucket}});
    nlohmann::ordered_json j = {{"prefixes", listing->folders}, {"items", std::move(items)}};
    // The field is left out on the last page, so its absence tells the client to stop.
    if (!listing->next.empty()) j["nextPageToken"] = auth::base64UrlEncode(listing->next);
    return server::Response::json(200, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Access is checked before the store is asked, so a caller without it gets the same answer whether
// or not the object exists.
server::Response ObjectRoutes::remove(const server::Request& request) {
    auto target = parseTarget(request.path);
    if (!target) return errorResponse(target.error());
    if (!target->object) return notFound();
    auto writer = access_.check(request);
    if (!writer) return unauthorized(writer.error());
    auto removed = store_.remove(target->bucket, *target->object, *writer);
    if (!removed) return refusedWrite(removed.error());
    if (*removed == Lookup::notFound) return notFound();
    server::Response r;
    r.status = 204;
    // A 204 carries no body, so there is no content type to announce.
    r.contentType.clear();
    return r;
}

}  // namespace server::cloud
