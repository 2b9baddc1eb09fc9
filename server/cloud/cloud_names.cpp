/*
 * Decides whether a name or content type from a request is acceptable, giving a short reason when
 * it is not. Bucket names, object names and database keys first pass checkCommon, which tests
 * length, control characters, UTF-8, backslashes and dots; each check then adds its own rule about
 * separators. Content types have a simpler test of their own.
 */
#include "server/cloud/cloud_names.h"

namespace server::cloud {
namespace {

bool hasControl(std::string_view s) {
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The rules shared by every outside name.
base::Result<void> checkCommon(std::string_view name, std::size_t maxBytes, const char* what) {
    const std::string w(what);
    if (name.empty()) return base::Error{w + " is empty"};
    if (name.size() > maxBytes) return base::Error{w + " is too long"};
    if (hasControl(name)) return base::Error{w + " holds a control character"};
    if (!isValidUtf8(name)) return base::Error{w + " is not UTF-8"};
    if (name.find('\\') != std::string_view::npos) return base::Error{w + " holds \"\\\""};
    // Refuses two dots anywhere, so "a..b" fails as well as "a/../b".
    if (name.find("..") != std::string_view::npos) return base::Error{w + " holds \"..\""};
    return {};
}

}  // namespace

// Reads the length of a sequence from its first byte, then adds six bits from each byte that
// follows. min is the smallest code point that needs that length.
bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        unsigned min;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence would run past the end of the text, so the reads below stay in range.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above U+10FFFF. The bytes C0 AF decode to
        // 0x2F, below the min of 0x80, so they cannot pass for a "/".
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

base::Result<void> checkBucketName(std::string_view name) {
    if (auto common = checkCommon(name, kMaxBucketNameBytes, "bucket name"); !common) return common;
    if (name.find('/') != std::string_view::npos) return base::Error{"bucket name holds \"/\""};
    return {};
}

base::Result<void> checkObjectName(std::string_view name) {
    if (auto common = checkCommon(name, kMaxObjectNameBytes, "object name"); !common) return common;
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string_view::npos ? name.size() : slash;
        // For "a//b" the second search starts at 2 and finds the slash at 2. For "a/" it starts at
        // 2, the end of the name.
        if (end == start) return base::Error{"object name has an empty segment"};
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return {};
}

base::Result<void> checkDbKey(std::string_view key) {
    if (auto common = checkCommon(key, kMaxDbKeyBytes, "key"); !common) return common;
    if (key.find_first_of(".$#[]/") != std::string_view::npos) return base::Error{"key holds one of . $ # [ ] /"};
    return {};
}

// An empty type passes, unlike an empty name.
base::Result<void> checkContentType(std::string_view type) {
    if (type.size() > kMaxContentTypeBytes) return base::Error{"content type is too long"};
    for (char ch : type) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F) return base::Error{"content type holds a character outside printable ASCII"};
    }
    return {};
}

}  // namespace server::cloud
