#pragma once
// Base64url without padding, as JSON Web Tokens use it. Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace net {

std::string base64UrlEncode(std::string_view bytes);
// Accepts text with or without "=" padding; any other character outside the alphabet gives nullopt.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace net
