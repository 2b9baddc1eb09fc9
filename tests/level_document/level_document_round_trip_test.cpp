// Every document the writer makes reads back to the same records, bit for bit, and writing the
// read records gives the same text again.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "level/level_document_reader.h"
#include "level/level_document_writer.h"
#include "tests/level_document/level_document_test_support.h"

namespace {

using level_test::makeObject;
using LevelData::CustomLevel;

// Checks both directions: the records must match after one write and read, and a second write must
// give the same text. The label names the case in every failure reported from inside.
void expectRoundTrip(const CustomLevel& level, const char* label) {
    SCOPED_TRACE(label);
    const std::string text = LevelData::writeLevelDocument(level);
    const auto result = LevelData::readLevelDocument(text);
    // The text is printed with the error, since the reported byte offset means little without it.
    ASSERT_TRUE(result) << result.error().describe() << "\n" << text;
    level_test::expectSameLevel(level, *result);
    EXPECT_EQ(LevelData::writeLevelDocument(*result), text);
}

// Takes its arguments by value and moves them into the level, so callers can hand over large lists
// without a copy.
CustomLevel levelOf(std::vector<LevelData::InSceneObject> objects, std::string name = "editor") {
    CustomLevel level;
    level.LevelName = std::move(name);
    level.ObjectsInScene.objects = std::move(objects);
    return level;
}

// The name with control characters is built with an explicit length because it begins with a zero
// byte, which would otherwise end it at once. The number cases include values with no exact
// decimal form, such as 0.1f, which must still come back with the same bits.
TEST(LevelDocumentRoundTrip, EdgeCasesComeBackUnchanged) {
    const float denorm = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    const struct {
        const char* label;
        CustomLevel level;
    } cases[] = {
        {"no objects", levelOf({})},
        {"empty level name and object name", levelOf({makeObject("", {1, 2, 3}, {0, 0, 0}, {1, 1, 1})}, "")},
        {"duplicate names", levelOf({makeObject("House", {1, 0, 0}, {0, 0, 0}, {1, 1, 1}),
                                     makeObject("House", {-4.25f, 0, 8}, {0, 180, 0}, {2, 2, 2})})},
        {"negative and non-uniform scale",
         levelOf({makeObject("Crate", {0, 0, 0}, {0, 0, 0}, {-1, 0.5f, 3.75f})})},
        {"turned about one, two and three axes",
         levelOf({makeObject("A", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}),
                  makeObject("B", {0, 0, 0}, {90, 0, 0}, {1, 1, 1}),
                  makeObject("C", {0, 0, 0}, {30.5f, 45.25f, 0}, {1, 1, 1}),
                  makeObject("D", {0, 0, 0}, {-89.99f, 359.9f, 12.3456789f}, {1, 1, 1})})},
        {"quotes, backslashes and control characters",
         levelOf(
             {makeObject("say \"hi\" \\ C:\\x\\", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}),
              makeObject(std::string("\x00\x01\b\f\n\r\t\x1f\x7f end", 14), {0, 0, 0}, {0, 0, 0}, {1, 1, 1})},
             "tab\there")},
        {"non-ASCII names", levelOf({makeObject("Дом", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}),
                                     makeObject("家 😀 Ünïcödé \u2028", {0, 0, 0}, {0, 0, 0}, {1, 1, 1})},
                                    "уровень")},
        {"signed zeros, denormals and extremes",
         levelOf({makeObject("Z", {-0.0f, 0.0f, denorm}, {-denorm, big, -big}, {1e-38f, 1e38f, 0.1f})})},
        {"values that decimal text finds hard",
         levelOf({makeObject("V", {0.1f, 0.2f, 0.3f}, {1.0f / 3.0f, 2.0f / 3.0f, 16777216.0f},
                             {16777215.0f, 123456.789f, 8.589973e9f})})},
        {"a long name", levelOf({makeObject(std::string(10000, 'n'), {0, 0, 0}, {0, 0, 0}, {1, 1, 1})})},
    };
    for (const auto& c : cases) expectRoundTrip(c.level, c.label);
}

TEST(LevelDocumentRoundTrip, RandomFloatsComeBackBitExact) {
    std::mt19937 random(20240611);
    // Without bounds it covers every 32-bit value, so any float pattern can turn up.
    std::uniform_int_distribution<std::uint32_t> anyBits;
    std::uniform_real_distribution<float> ordinary(-1000.0f, 1000.0f);
    const auto next = [&](int i) {
        // Half arbitrary finite bit patterns (every exponent, denormals), half everyday values.
        if (i % 2 == 0) return ordinary(random);
        // Draws again on NaN and infinity. The writer doesn't keep those values, so they could not
        // come back unchanged; they have their own test below.
        for (;;) {
            const float f = std::bit_cast<float>(anyBits(random));
            if (std::isfinite(f)) return f;
        }
    };
    std::vector<LevelData::InSceneObject> objects;
    // Runs on across objects instead of restarting. Each object takes nine values, an odd number,
    // so the two kinds swap places from one object to the next and every field gets both.
    int counter = 0;
    for (int i = 0; i < 3000; ++i) {
        float v[9];
        for (float& x : v) x = next(counter++);
        objects.push_back(makeObject("O" + std::to_string(i), {v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}));
    }
    expectRoundTrip(levelOf(std::move(objects)), "random floats");
}

TEST(LevelDocumentRoundTrip, RandomUnicodeNamesComeBackUnchanged) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> codePoint(1, 0x10FFFF);
    // Encodes one code point in one to four bytes: the lead byte holds the top bits, each further
    // byte six more. U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). It doesn't check for
    // surrogates, so the caller has to replace them first.
    const auto appendUtf8 = [](std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    std::vector<LevelData::InSceneObject> objects;
    for (int i = 0; i < 300; ++i) {
        std::string name;
        for (int k = 0; k < 12; ++k) {
            std::uint32_t cp = codePoint(random);
            // Hits four of the twelve characters. Without it ASCII would be very rare, as it is
            // only a tiny part of the whole range.
            if (k % 3 == 0) cp %= 0x80;  // plenty of ASCII, control characters and quotes included
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // surrogates are not characters
            // The draw starts at 1, so a zero comes only from the remainder above, for example
            // from 0x80. A quote takes its place, adding one more character that needs escaping.
            if (cp == 0) cp = '"';
            appendUtf8(name, cp);
        }
        objects.push_back(makeObject(std::move(name), {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
    }
    expectRoundTrip(levelOf(std::move(objects)), "random names");
}

// The record changes here, so the round-trip helper can't be used. The stray 0xFF and the lead
// byte 0xC3 with nothing after it each become U+FFFD, the bytes EF BF BD, and the letters around
// them stay.
TEST(LevelDocumentRoundTrip, IllFormedUtf8InANameIsRepairedNotLost) {
    const CustomLevel level = levelOf({makeObject("Ho\xFFuse\xC3", {1, 2, 3}, {0, 0, 0}, {1, 1, 1})});
    const auto result = LevelData::readLevelDocument(LevelData::writeLevelDocument(level));
    ASSERT_TRUE(result) << result.error().describe();
    EXPECT_EQ(result->ObjectsInScene.objects.at(0).name, "Ho\xEF\xBF\xBDuse\xEF\xBF\xBD");
}

// JSON has no notation for NaN or infinity. The written document must still be readable, with zero
// in place of each such value.
TEST(LevelDocumentRoundTrip, NonFiniteValuesComeBackAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const CustomLevel level = levelOf({makeObject("N", {nan, inf, -inf}, {0, 0, 0}, {1, 1, 1})});
    const auto result = LevelData::readLevelDocument(LevelData::writeLevelDocument(level));
    ASSERT_TRUE(result) << result.error().describe();
    const LevelData::ObjectPosition zero{};
    EXPECT_EQ(result->ObjectsInScene.objects.at(0).transform.position, zero);
}

}  // namespace
