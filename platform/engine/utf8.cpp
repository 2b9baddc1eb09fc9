/*
 * Splits UTF-8 text into code points for decoding, cutting, stepping and counting. The functions
 * share sequenceAt and treat its 0 as a step of one byte, so they agree on where code points start
 * and move forward on malformed input too.
 */
#include "platform/engine/utf8.h"

#include <algorithm>

namespace engine::utf8 {

namespace {

// The length of the well-formed sequence starting at i, with its code point; 0 when malformed.
size_t sequenceAt(std::string_view text, size_t i, uint32_t& cp) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed: with two bytes left and a lead byte
    // that asks for two more, i + 2 equals size().
    if (i + extra >= text.size()) return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (cc & 0x3F);
    }
    return extra + 1;
}

}  // namespace

std::vector<uint32_t> decode(std::string_view text) {
    std::vector<uint32_t> out;
    // A code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp = 0;
        const size_t n = sequenceAt(text, i, cp);
        if (n == 0) {
            out.push_back(0xFFFD);
            ++i;
        } else {
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

std::string truncate(std::string_view text, size_t maxCodePoints) {
    size_t i = 0, count = 0;
    while (i < text.size() && count < maxCodePoints) {
        uint32_t cp = 0;
        const size_t n = sequenceAt(text, i, cp);
        i += n == 0 ? 1 : n;
        ++count;
    }
    return std::string(text.substr(0, i));
}

size_t lastCodePointStart(std::string_view text) {
    size_t i = 0, last = 0;
    while (i < text.size()) {
        uint32_t cp = 0;
        const size_t n = sequenceAt(text, i, cp);
        // Noted before i moves on, so after the loop it holds the start of the final step.
        last = i;
        i += n == 0 ? 1 : n;
    }
    return last;
}

size_t nextCodePointStart(std::string_view text, size_t at) {
    if (at >= text.size()) return text.size();
    uint32_t cp = 0;
    const size_t n = sequenceAt(text, at, cp);
    return std::min(text.size(), at + (n == 0 ? 1 : n));
}

size_t codePointCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i = nextCodePointStart(text, i)) ++count;
    return count;
}

}  // namespace engine::utf8
