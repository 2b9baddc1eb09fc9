/*
 * Writes JSON strings and floats onto the end of a caller's string and finds ill-formed UTF-8. The
 * string writer and the finder both judge bytes with sequenceLength, so the first byte the finder
 * reports is where the writer puts its first replacement character.
 */
#include "level/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace json_writer {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when the bytes there
// are ill-formed. `*consumed` receives the length of the maximal ill-formed subpart to replace.
std::size_t sequenceLength(std::string_view text, std::size_t i, std::size_t* consumed) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence; 0xC0 and 0xC1 could only begin
    // overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lo = 0x90;  // no overlong forms
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        *consumed = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k < length; ++k) {
        if (i + k >= text.size()) break;
        const unsigned char c = byte(i + k);
        // Only the second byte has a narrowed range. ED A0 80 stops here at once because A0 is
        // above 9F, so one byte is consumed; A0 and 80 then fail as lead bytes, which makes three
        // replacements.
        const unsigned char min = (k == 1) ? lo : 0x80;
        const unsigned char max = (k == 1) ? hi : 0xBF;
        if (c < min || c > max) break;
    }
    // k counts the good bytes including the lead. E2 82 followed by "A" stops at k = 2, so two
    // bytes become one replacement and the "A" is kept.
    if (k == length) {
        *consumed = length;
        return length;
    }
    *consumed = k;
    return 0;
}

}  // namespace

std::size_t firstInvalidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t consumed = 0;
        if (sequenceLength(text, i, &consumed) == 0) return i;
        i += consumed;
    }
    return std::string_view::npos;
}

void appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t runStart = 0;  // start of the pending run of bytes that are copied unchanged
    std::size_t i = 0;
    // Copies the bytes from runStart up to i, so it must run before i moves past the byte that is
    // being replaced or escaped.
    const auto flush = [&] { out.append(text.substr(runStart, i - runStart)); };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            std::size_t consumed = 0;
            if (sequenceLength(text, i, &consumed) != 0) {
                // A well-formed sequence stays in the pending run: runStart does not move, and the
                // bytes go out with the next flush.
                i += consumed;
                continue;
            }
            flush();
            out.append(kReplacement);
            i += consumed;
            runStart = i;
            continue;
        }
        flush();
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                out.append("\\u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
                break;
        }
        ++i;
        runStart = i;
    }
    flush();
    out.push_back('"');
}

void appendFloat(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out.push_back('0');
        return;
    }
    char buffer[32];  // the longest shortest form of a float, "-1.17549435e-38", has 15 chars
    // to_chars writes no terminating zero, so the text ends at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace json_writer
