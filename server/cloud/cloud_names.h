#pragma once
// Checks of the names that arrive from outside, after percent-decoding. A name that fails is
// answered with 400 and never reaches storage. Object and bucket names never become file paths
// (object files are named by the store), yet they are held to the same rules as game names so
// that nothing odd is ever stored or echoed back. Pure functions; any thread.
#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace server::cloud {

inline constexpr std::size_t kMaxBucketNameBytes = 222;
inline constexpr std::size_t kMaxObjectNameBytes = 1024;
inline constexpr std::size_t kMaxDbKeyBytes = 768;
inline constexpr std::size_t kMaxContentTypeBytes = 255;

// Each succeeds when the name is acceptable; the error is a short reason for the 400 body.
// Bucket: 1..222 bytes of valid UTF-8; no "/", "\", "..", NUL or other control character.
base::Result<void> checkBucketName(std::string_view name);
// Object: 1..1024 bytes of valid UTF-8; "/" separates segments, but no empty segment (so no
// leading, trailing or doubled "/"), no "..", no "\", no NUL or other control character.
base::Result<void> checkObjectName(std::string_view name);
// One key of the JSON database: 1..768 bytes of valid UTF-8; none of ". $ # [ ] /", no "\", no
// control character.
base::Result<void> checkDbKey(std::string_view key);
// A Content-Type as sent by a client: up to 255 bytes of printable ASCII (it is echoed back as a
// response header, so CR and LF in particular are refused).
base::Result<void> checkContentType(std::string_view type);

bool isValidUtf8(std::string_view text);

}  // namespace server::cloud
