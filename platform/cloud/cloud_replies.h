#pragma once
// Reading the replies of the cloud endpoints. Pure functions; any thread. Malformed replies are
// failures ("Malformed metadata reply", "Malformed database reply"), never exceptions.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/cloud.h"
#include "platform/engine/http.h"

namespace platform::cloud {

// Reply size caps per kind, at or above what the store sends; past its cap a reply is a failure.
inline constexpr std::uint64_t kDatabaseReplyCap = 16ull * 1024 * 1024;  // a read, or a write's echo
inline constexpr std::uint64_t kObjectReplyCap = 16ull * 1024 * 1024;    // the store keeps no larger object
inline constexpr std::uint64_t kMetadataReplyCap = 64ull * 1024;         // metadata, uploads, deletes

// request with its reply capped at cap.
inline engine::HttpRequest capped(engine::HttpRequest request, std::uint64_t cap) {
    request.maxResponseBytes = cap;
    return request;
}

// The failure of a reply that is not a success: its error line (fallback when it has none) with
// the HTTP status as code.
base::Error replyFailure(const engine::HttpResponse& response, const char* fallback);
// Object metadata; "size" may be a decimal string (as the store sends it) or a number.
base::Result<ObjectMetadata> parseMetadata(std::string_view json);
// A database value read at the path whose last key is key; children keep the reply's order.
base::Result<DataSnapshot> parseSnapshot(const std::string& key, std::string_view json);
// JSON text of a string value.
std::string jsonString(const std::string& value);

}  // namespace platform::cloud
