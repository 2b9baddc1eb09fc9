/*
 * Checks a name in one pass and reports the first reason to refuse it. checkName tests the whole
 * name first, then walks it one UTF-8 sequence at a time; utf8SequenceLength gives each step, so
 * the byte tests for slashes and control characters always look at the start of a sequence.
 */
#include "server/names.h"

namespace server {
namespace {

// Length of the UTF-8 sequence starting at text[i], or 0 when it is malformed (overlong forms,
// surrogates and code points above U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto c0 = static_cast<unsigned char>(text[i]);
    if (c0 < 0x80) return 1;
    std::size_t len = 0;
    unsigned cp = 0;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences start at C2.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
        cp = c0 & 0x1F;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        cp = c0 & 0x0F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        cp = c0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 control characters
    return len;
}

}  // namespace

base::Result<void> checkName(std::string_view name) {
    if (name.empty()) return base::Error{"name is empty"};
    if (name.size() > kMaxNameBytes) return base::Error{"name is longer than 128 bytes"};
    if (name == "." || name == "..") return base::Error{"name is a relative folder"};
    // Refuses two dots in a row anywhere, so "a..b" fails as well.
    if (name.find("..") != std::string_view::npos) return base::Error{"name contains \"..\""};
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\') return base::Error{"name contains a slash or backslash"};
        if (c == 0) return base::Error{"name contains NUL"};
        if (c < 0x20 || c == 0x7F) return base::Error{"name contains a control character"};
        const std::size_t len = utf8SequenceLength(name, i);
        if (len == 0) return base::Error{"name is not valid UTF-8 text"};
        i += len;
    }
    return {};
}

}  // namespace server
