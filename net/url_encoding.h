#pragma once
// Percent-encoding shared by the app's HTTP client and plovik-server.
// Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Encodes a query component: letters, digits and "-._~" stay, every other byte of the
// UTF-8 text becomes "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view text);

// What "+" means in an encoded text: itself (paths), or a space (form bodies and query strings
// sent by browsers).
enum class PlusSign { Literal, Space };

// Decodes "%XX" escapes, and "+" as plus says. A malformed escape ("%", "%4", "%zz") gives nullopt.
std::optional<std::string> percentDecode(std::string_view text, PlusSign plus = PlusSign::Literal);

using Fields = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=2" with both names and values percent-encoded, fields in the given order.
std::string formEncode(const Fields& fields);

// Parses an application/x-www-form-urlencoded body or a query string (without "?").
// Empty pieces ("a=1&&b=2") are skipped; a piece without "=" is a field with an empty value.
// Any malformed escape makes the whole parse fail.
std::optional<Fields> formDecode(std::string_view body);

}  // namespace net
