/*
 * Pins down the text that the JSON writer appends for strings and floats, and the position its
 * UTF-8 check reports. Two helpers start from an empty buffer and return what was appended, so the
 * tables can list input and expected output side by side. The string tests also feed the writer's
 * output back into the UTF-8 check.
 */
#include "level/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string jsonLiteral(std::string_view text) {
    std::string out;
    json_writer::appendString(out, text);
    return out;
}

std::string number(float value) {
    std::string out;
    json_writer::appendFloat(out, value);
    return out;
}

struct StringCase {
    std::string input;
    std::string expected;  // the JSON literal, quotes included
};

TEST(JsonWriterString, EscapesExactlyWhatJsonRequires) {
    // The control-character row passes a length of 3, since its first byte is NUL and would
    // otherwise end the string at once. Slash and 0x7F stay as they are, because JSON does not
    // require escaping them.
    const StringCase cases[] = {
        {"", R"("")"},
        {"House", R"("House")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {R"(C:\levels\a)", R"("C:\\levels\\a")"},
        {"a/b", R"("a/b")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"Дом Ünïcödé 家 😀", "\"Дом Ünïcödé 家 😀\""},
        {"end\\", R"("end\\")"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonLiteral(c.input), c.expected) << "input: " << c.input;
}

TEST(JsonWriterString, ReplacesEachMaximalIllFormedSubpartWithReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    // A sequence cut short counts once: E2 82 is a valid beginning, so it gives one replacement.
    // In ED A0 80 the byte A0 may not follow ED, so ED is replaced alone and A0 and 80 each count
    // as stray bytes, giving three.
    const StringCase cases[] = {
        {"\xFF", "\"" + r + "\""},
        {"a\xC3", "\"a" + r + "\""},  // truncated two-byte sequence
        {"\xE2\x82"
         "b",
         "\"" + r + "b\""},                                 // truncated three-byte sequence: one
        {"\xF0\x9F\x98", "\"" + r + "\""},                  // truncated four-byte sequence: one
        {"\xC0\xAF", "\"" + r + r + "\""},                  // overlong "/"
        {"\xED\xA0\x80", "\"" + r + r + r + "\""},          // encoded surrogate
        {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},  // above U+10FFFF
        {"\x80"
         "ok\"",
         "\"" + r + "ok\\\"\""},  // stray continuation, then escaping
        {"\xC3\xA9\xFF\xC3\xA9", "\"\xC3\xA9" + r + "\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        const std::string out = jsonLiteral(c.input);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(json_writer::firstInvalidUtf8(out), std::string_view::npos);
    }
}

TEST(JsonWriterString, FindsFirstIllFormedByte) {
    EXPECT_EQ(json_writer::firstInvalidUtf8("plain"), std::string_view::npos);
    EXPECT_EQ(json_writer::firstInvalidUtf8("\xF0\x9F\x98\x80 ok"), std::string_view::npos);
    EXPECT_EQ(json_writer::firstInvalidUtf8("ab\xC3"), 2u);
    // The two bytes of "é" and the "x" fill offsets 0 to 2, so the result is a byte offset of 3
    // and not a character count.
    EXPECT_EQ(json_writer::firstInvalidUtf8("\xC3\xA9x\xED\xA0\x80"), 3u);
}

TEST(JsonWriterFloat, WritesShortestTextThatReadsBackExactly) {
    // The shorter of plain and exponent notation is expected: 100 stays "100", but 1e10 becomes
    // "1e+10". One digit is enough for the smallest denormal, as "1e-45" still rounds back to it.
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {0.1f, "0.1"},
        {0.3f, "0.3"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {100.0f, "100"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1e10f, "1e+10"},
        {1.17549435e-38f, "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {-123.456f, "-123.456"},
    };
    for (const auto& c : cases) EXPECT_EQ(number(c.value), c.expected);
}

// JSON has no literal for infinity or NaN, so writing one would make the whole document
// unreadable. The sign is dropped too: negative infinity gives "0", not "-0".
TEST(JsonWriterFloat, WritesNonFiniteValuesAsZero) {
    EXPECT_EQ(number(std::numeric_limits<float>::infinity()), "0");
    EXPECT_EQ(number(-std::numeric_limits<float>::infinity()), "0");
    EXPECT_EQ(number(std::numeric_limits<float>::quiet_NaN()), "0");
    EXPECT_EQ(number(-std::numeric_limits<float>::quiet_NaN()), "0");
}

}  // namespace
