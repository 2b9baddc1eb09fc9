/*
 * Builds the REST addresses for objects, uploads and database values, and takes bucket addresses
 * and slash-separated paths apart. Names are percent-encoded piece by piece before joining, so
 * characters inside a name cannot be taken for address syntax.
 */
#include "platform/cloud/cloud_urls.h"

#include "net/url_encoding.h"

namespace platform::cloud {

std::optional<std::string> bucketFromAddress(std::string_view address) {
    constexpr std::string_view kScheme = "gs://";
    if (!address.starts_with(kScheme)) return std::nullopt;
    std::string_view name = address.substr(kScheme.size());
    if (name.ends_with('/')) name.remove_suffix(1);
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    return std::string(name);
}

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    // After a trailing slash start equals the size; that last pass finds an empty segment, adds
    // nothing and ends. "/a//b/" gives "a" and "b".
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) out.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

// Joining what splitPath() returns normalizes a path: "/a//b/" becomes "a/b", and no segments give
// an empty string.
std::string joinPath(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

std::string objectUrl(const std::string& base, const std::string& bucket, const std::string& object) {
    return base + "/v0/b/" + net::percentEncode(bucket) + "/o/" + net::percentEncode(object);
}

std::string mediaUrl(const std::string& base, const std::string& bucket, const std::string& object,
                     const std::string& token) {
    std::string url = objectUrl(base, bucket, object) + "?alt=media";
    if (!token.empty()) url += "&token=" + net::percentEncode(token);
    return url;
}

// Here the object name travels as a query value, so the path itself ends at "/o".
std::string uploadUrl(const std::string& base, const std::string& bucket, const std::string& object) {
    return base + "/v0/b/" + net::percentEncode(bucket) + "/o?name=" + net::percentEncode(object);
}

std::string databaseUrl(const std::string& base, const std::vector<std::string>& keys) {
    std::string url = base + "/db/";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) url += '/';
        // Encoding each key before adding separators keeps a slash within a key apart from the
        // ones between keys: "a/b" and "c" give "a%2Fb/c".
        url += net::percentEncode(keys[i]);
    }
    return url + ".json";
}

}  // namespace platform::cloud
