#pragma once
// ASCII-only text helpers for protocol tokens (header names, e-mail addresses, content types,
// file extensions): they fold A-Z and a-z and leave every other byte alone, whatever the locale.
// Pure functions; any thread.
#include <string>
#include <string_view>

namespace base {

constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string asciiLowered(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix);
// s without the spaces and tabs at either end (the optional whitespace around HTTP header values).
std::string_view trimSpaces(std::string_view s);

}  // namespace base
