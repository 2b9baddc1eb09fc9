#pragma once
// Addresses of the cloud REST endpoints. Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloud {

// The bucket name of an address "gs://name" (one trailing "/" allowed); nullopt for any other form.
std::optional<std::string> bucketFromAddress(std::string_view address);
// The non-empty "/"-separated segments of path.
std::vector<std::string> splitPath(std::string_view path);
std::string joinPath(const std::vector<std::string>& segments);

// base + "/v0/b/" + bucket + "/o/" + object, both percent-encoded ("/" in the object as %2F).
std::string objectUrl(const std::string& base, const std::string& bucket, const std::string& object);
// objectUrl + "?alt=media" (+ "&token=" + token when one is given).
std::string mediaUrl(const std::string& base, const std::string& bucket, const std::string& object,
                     const std::string& token = {});
// base + "/v0/b/" + bucket + "/o?name=" + object, percent-encoded.
std::string uploadUrl(const std::string& base, const std::string& bucket, const std::string& object);
// base + "/db/" + keys (each percent-encoded) joined by "/" + ".json"; the root is "/db/.json".
std::string databaseUrl(const std::string& base, const std::vector<std::string>& keys);

}  // namespace platform::cloud
