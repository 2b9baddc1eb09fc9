#pragma once
// Checks for names that come from outside (game names, uploaded file names) before they touch a path
// or a query. Pure functions; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::size_t kMaxNameBytes = 128;

// Empty when name (already percent-decoded) is safe as one file name component; otherwise a
// one-line reason for a 400 answer. Rejected: empty, longer than kMaxNameBytes, not valid UTF-8,
// "/", "\", "..", NUL or any other control character, and the names "." and "..".
std::optional<std::string> checkName(std::string_view name);

// True when text ends with suffix.
bool endsWith(std::string_view text, std::string_view suffix);

}  // namespace server
