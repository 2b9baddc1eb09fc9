#pragma once
// UTF-8 helpers for text that widgets show and fields edit. Pure; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::utf8 {

// Code points of a UTF-8 text; malformed bytes become U+FFFD, one each.
std::vector<uint32_t> decode(std::string_view text);
// The text cut after at most maxCodePoints code points (never inside one).
std::string truncate(std::string_view text, size_t maxCodePoints);
// Where the last code point starts (0 for an empty text). A malformed tail counts byte by byte.
size_t lastCodePointStart(std::string_view text);
// Where the code point after the one starting at `at` starts (text.size() at the end). A
// malformed byte counts as one.
size_t nextCodePointStart(std::string_view text, size_t at);
// The code points in text (malformed bytes one each).
size_t codePointCount(std::string_view text);

}  // namespace engine::utf8
