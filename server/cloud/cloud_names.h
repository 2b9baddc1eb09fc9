#pragma once
// Checks of the names that arrive at the cloud routes from outside, after percent-decoding. A name
// that fails is answered with 400 and never reaches storage. Every name, and every "/"-separated
// segment of an object name, follows the one rule of the backend's own routes (server/names.h,
// docs/names.md), so a name one route takes is never refused or echoed oddly by another. Pure
// functions; any thread.
#include <cstddef>
#include <string_view>

#include "base/result.h"
#include "server/names.h"

namespace server::cloud {

inline constexpr std::size_t kMaxBucketNameBytes = kMaxNameBytes;
inline constexpr std::size_t kMaxObjectNameBytes = 1024;
inline constexpr std::size_t kMaxDbKeyBytes = kMaxNameBytes;
inline constexpr std::size_t kMaxContentTypeBytes = 255;

// Each succeeds when the name is acceptable; the error is a short reason for the 400 body.
// Bucket: one name (checkName).
base::Result<void> checkBucketName(std::string_view name);
// Object: up to 1024 bytes of names (checkName) joined by "/": no empty segment (so no leading,
// trailing or doubled "/") and no "." or ".." segment.
base::Result<void> checkObjectName(std::string_view name);
// One key of the JSON database: one name (checkName) holding none of ". $ # [ ]", which the
// database's paths and queries give a meaning.
base::Result<void> checkDbKey(std::string_view key);
// A Content-Type as sent by a client: up to 255 bytes of printable ASCII (it is echoed back as a
// response header, so CR and LF in particular are refused).
base::Result<void> checkContentType(std::string_view type);

}  // namespace server::cloud
