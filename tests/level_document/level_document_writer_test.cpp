/*
 * Pins the exact text the writer produces by comparing it with literals, so a change in key order,
 * spacing or number format fails here even if the reader would still accept it. The cases go from
 * a filled level to an empty one, then to escaping and to appending. No reader is involved, which
 * keeps writer errors apart from reader errors.
 */
#include "level/level_document_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/level_document/level_document_test_support.h"

namespace {

using level_test::makeObject;
using LevelData::CustomLevel;

TEST(LevelDocumentWriter, WritesTheExactCompactForm) {
    CustomLevel level;
    level.LevelName = "town";
    level.ObjectsInScene.objects.push_back(
        makeObject("House", {0.1f, -2.0f, 3.5f}, {0.0f, 90.0f, 0.0f}, {1.0f, 1.0f, 1.0f}));
    level.ObjectsInScene.objects.push_back(
        makeObject("Main Camera", {0.0f, 1.0f, -10.0f}, {10.5f, 0.0f, 0.0f}, {-1.0f, 2.0f, 0.25f}));
    // Numbers take their shortest form: 0.1f is written as 0.1 and not as 0.100000001, and -2.0f
    // loses its fraction. The raw string pieces join into one line without spaces.
    const std::string expected =
        R"({"LevelName":"town","ObjectsInScene":{"objects":[)"
        R"({"name":"House","transform":{"position":{"x":0.1,"y":-2,"z":3.5},)"
        R"("rotation":{"x":0,"y":90,"z":0},"localScale":{"x":1,"y":1,"z":1}}},)"
        R"({"name":"Main Camera","transform":{"position":{"x":0,"y":1,"z":-10},)"
        R"("rotation":{"x":10.5,"y":0,"z":0},"localScale":{"x":-1,"y":2,"z":0.25}}}]}})";
    EXPECT_EQ(LevelData::writeLevelDocument(level), expected);
}

TEST(LevelDocumentWriter, WritesEveryKeyOfAnEmptyLevel) {
    EXPECT_EQ(LevelData::writeLevelDocument(CustomLevel{}),
              R"({"LevelName":"","ObjectsInScene":{"objects":[]}})");
}

TEST(LevelDocumentWriter, WritesADefaultObjectWithAllItsKeys) {
    CustomLevel level;
    // The scale of a default object is 0, not 1, and the writer puts it down as it is instead of
    // leaving it out or filling in a friendlier value.
    level.ObjectsInScene.objects.emplace_back();
    EXPECT_EQ(LevelData::writeLevelDocument(level),
              R"({"LevelName":"","ObjectsInScene":{"objects":[{"name":"","transform":{)"
              R"("position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},)"
              R"("localScale":{"x":0,"y":0,"z":0}}}]}})");
}

TEST(LevelDocumentWriter, EscapesNamesAndWritesNonFiniteNumbersAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    CustomLevel level;
    level.LevelName = "a\"b";
    level.ObjectsInScene.objects.push_back(
        makeObject("q\\\n", {inf, -inf, std::numeric_limits<float>::quiet_NaN()}, {-0.0f, 0, 0}, {1, 1, 1}));
    // In a raw string the backslashes are literal, so \" stands for two characters of output.
    // Negative zero keeps its sign as -0, while both infinities and the NaN become a plain 0.
    EXPECT_EQ(LevelData::writeLevelDocument(level),
              R"({"LevelName":"a\"b","ObjectsInScene":{"objects":[{"name":"q\\\n","transform":{)"
              R"("position":{"x":0,"y":0,"z":0},"rotation":{"x":-0,"y":0,"z":0},)"
              R"("localScale":{"x":1,"y":1,"z":1}}}]}})");
}

TEST(LevelDocumentWriter, AppendsAfterExistingText) {
    std::string out = "prefix:";
    // The text already in the buffer must stay, so a caller can build a larger text around a
    // document.
    LevelData::appendLevelDocument(out, CustomLevel{});
    EXPECT_EQ(out, R"(prefix:{"LevelName":"","ObjectsInScene":{"objects":[]}})");
}

}  // namespace
