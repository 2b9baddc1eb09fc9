#pragma once
// Play and like counts as the backend sends them, and their compact display text. Pure
// functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

// A count member's text as a signed 32-bit decimal number. Empty text is 0 (a game without plays
// or likes). Surrounding spaces and one leading sign are allowed; anything else, or a value outside
// the 32-bit range, gives nullopt.
std::optional<std::int32_t> parseCount(std::string_view text);

// Below 1000 (negative numbers included): the plain decimal ("0", "42", "999", "-5000").
// From 1000 up: n / 1000 rounded to two decimals, a midpoint going to the even neighbour, in the
// shortest form without trailing zeros, then "k" ("1k", "1.5k", "1.12k" for 1125, "1.14k" for
// 1135, "2147483.65k" for INT32_MAX). Computed in integers, so no float rounding creeps in.
std::string compactCountText(std::int32_t n);

}  // namespace cloud
