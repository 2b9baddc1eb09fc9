#pragma once
// The one rule for names that come from outside before they touch a path or a query: game names,
// uploaded file names, and the cloud routes' bucket names, object name segments and database keys
// (server/cloud/cloud_names.h). docs/names.md says it for clients. Pure functions; any thread.
#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace server {

inline constexpr std::size_t kMaxNameBytes = 128;

// Succeeds when name (already percent-decoded) is safe as one file name component; otherwise the
// error is a one-line reason for a 400 answer. Rejected: empty, longer than kMaxNameBytes, not
// valid UTF-8, "/", "\", "..", NUL or any other control character, and the names "." and "..".
base::Result<void> checkName(std::string_view name);

}  // namespace server
