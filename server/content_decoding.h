#pragma once
// Undoes a request's Content-Encoding ("identity", "gzip", "deflate") without ever holding more
// than maxBytes of decoded output, so a small compressed body cannot expand past the route's limit.
// Pure function; any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace server {

enum class DecodeStatus { ok, tooLarge, unsupported, malformed };

// On ok, body holds the decoded bytes; otherwise body is unchanged.
DecodeStatus decodeContent(std::string_view contentEncoding, std::string& body, std::size_t maxBytes);

}  // namespace server
