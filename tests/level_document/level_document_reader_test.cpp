/*
 * Tests the level document reader from JSON text to records: what it accepts, how it rounds
 * numbers, and what it reports on failure. Accepted documents are mostly checked by writing the
 * records out again and comparing with a canonical text, while numbers are compared by their float
 * bits. Rejected documents are checked by message, path into the document and byte offset. The
 * shared text pieces at the top are joined into inputs, and their lengths give the expected
 * offsets.
 */
#include "level/level_document_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "level/level_document_writer.h"
#include "tests/level_document/level_document_test_support.h"

namespace {

using level_test::bits;
using LevelData::ReadLimits;

// The canonical form of `text`, or "ERROR: " and the error.
std::string canonical(std::string_view text, const ReadLimits& limits = {}) {
    // Going through the writer lets a test state a whole expected document as one string. A failed
    // read gives a text that can't equal a canonical document, so the comparison fails and shows
    // the reason.
    const auto result = LevelData::readLevelDocument(text, limits);
    if (!result) return "ERROR: " + result.error().describe();
    return LevelData::writeLevelDocument(*result);
}

// A canonical document of one object whose transform is given as the inner text of "transform".
std::string oneObject(std::string_view name, std::string_view transform) {
    // Both arguments are pasted in unescaped: the name must bring its own JSON quotes, and the
    // transform comes without its outer braces. That lets a caller put in odd or incomplete JSON.
    return R"({"LevelName":"L","ObjectsInScene":{"objects":[{"name":)" + std::string(name) +
           R"(,"transform":{)" + std::string(transform) + "}}]}}";
}

// Already in the writer's key order and number form, so the same text serves as input and as
// expected output.
const std::string kUnit = R"("position":{"x":1,"y":2,"z":3},"rotation":{"x":0,"y":90,"z":0},)"
                          R"("localScale":{"x":1,"y":1,"z":1})";

// Stops right after the opening bracket of the list. A test appends elements and closes with
// "]}}", or leaves the end off to make a broken document; the length of this text is the offset of
// the first element.
const std::string kPrefix = R"({"LevelName":"L","ObjectsInScene":{"objects":[)";

struct AcceptCase {
    const char* label;
    std::string input;
    // Compared whole, so key order, spacing and number form all count.
    std::string expected;  // canonical form
};

// The cases fix the lenient side of the reader: unknown keys are skipped, absent or null values
// become empty or zero, and a null list element still yields a default object instead of being
// dropped. Key names must match exactly, so "objectsInScene" is just another unknown key and
// leaves the list empty.
TEST(LevelDocumentReader, ReadsDocumentsOfOtherToolsIntoTheCanonicalForm) {
    // The halfway cases catch rounding twice. Floats near 16777216 are 2 apart, so 16777217 is a
    // tie and goes to the even 16777216. The text 16777217.000000001 lies above the tie and must
    // give 16777218, but rounding it to a double first yields exactly 16777217, and the second
    // rounding would then go down to 16777216.
    const AcceptCase cases[] = {
        {"canonical", oneObject(R"("House")", kUnit), oneObject(R"("House")", kUnit)},
        {"pretty-printed",
         "{\n  \"LevelName\" : \"L\",\n  \"ObjectsInScene\" : {\n    \"objects\" : [\n      {\n"
         "        \"name\" : \"House\",\r\n        \"transform\" : {\n"
         "          \"position\" : { \"x\" : 1, \"y\" : 2, \"z\" : 3 },\n"
         "          \"rotation\" : {\t\"x\" : 0, \"y\" : 90, \"z\" : 0 },\n"
         "          \"localScale\" : { \"x\" : 1, \"y\" : 1, \"z\" : 1 }\n        }\n      }\n    ]\n  "
         "}\n}\n",
         oneObject(R"("House")", kUnit)},
        {"keys in another order",
         R"({"ObjectsInScene":{"objects":[{"transform":{"localScale":{"z":1,"y":1,"x":1},)"
         R"("rotation":{"z":0,"x":0,"y":90},"position":{"y":2,"z":3,"x":1}},"name":"House"}]},"LevelName":"L"})",
         oneObject(R"("House")", kUnit)},
        {"extra keys at every level",
         R"({"version":3,"LevelName":"L","meta":{"a":[1,{"b":null}],"c":true,"d":false},"ObjectsInScene":{)"
         R"("count":1,"objects":[{"id":"x","name":"House","tags":[],"transform":{"parent":null,)"
         R"("position":{"x":1,"y":2,"z":3,"w":9},"rotation":{"x":0,"y":90,"z":0},)"
         R"("localScale":{"x":1,"y":1,"z":1},"localPosition":{"x":"not read"}}}]}})",
         oneObject(R"("House")", kUnit)},
        {"missing keys read as empty and zero",
         R"({"ObjectsInScene":{"objects":[{"transform":{"position":{"y":2}}},{"name":"B"}]}})",
         R"({"LevelName":"","ObjectsInScene":{"objects":[)"
         R"({"name":"","transform":{"position":{"x":0,"y":2,"z":0},"rotation":{"x":0,"y":0,"z":0},)"
         R"("localScale":{"x":0,"y":0,"z":0}}},)"
         R"({"name":"B","transform":{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},)"
         R"("localScale":{"x":0,"y":0,"z":0}}}]}})"},
        {"no objects holder", R"({"LevelName":"L"})", R"({"LevelName":"L","ObjectsInScene":{"objects":[]}})"},
        {"empty object", "{}", R"({"LevelName":"","ObjectsInScene":{"objects":[]}})"},
        {"nulls read as defaults",
         R"({"LevelName":null,"ObjectsInScene":{"objects":[null,{"name":null,"transform":null},)"
         R"({"name":"C","transform":{"position":null,"rotation":{"x":null,"y":5,"z":null}}}]}})",
         R"({"LevelName":"","ObjectsInScene":{"objects":[)"
         R"({"name":"","transform":{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},)"
         R"("localScale":{"x":0,"y":0,"z":0}}},)"
         R"({"name":"","transform":{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},)"
         R"("localScale":{"x":0,"y":0,"z":0}}},)"
         R"({"name":"C","transform":{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":5,"z":0},)"
         R"("localScale":{"x":0,"y":0,"z":0}}}]}})"},
        {"null holder and list", R"({"LevelName":"L","ObjectsInScene":{"objects":null}})",
         R"({"LevelName":"L","ObjectsInScene":{"objects":[]}})"},
        {"number forms",
         oneObject(R"("N")",
                   R"("position":{"x":1.0,"y":1e0,"z":1.5E+2},"rotation":{"x":-0.0,"y":25e-1,"z":0.1e1},)"
                   R"("localScale":{"x":1E-2,"y":-7.50,"z":16777217})"),
         oneObject(R"("N")", R"("position":{"x":1,"y":1,"z":150},"rotation":{"x":-0,"y":2.5,"z":1},)"
                             R"("localScale":{"x":0.01,"y":-7.5,"z":16777216})")},
        {"many digits round once to nearest float",
         oneObject(R"("N")",
                   R"("position":{"x":0.100000001490116119384765625,"y":3.4028235e38,"z":-1e-45},)"
                   R"("rotation":{"x":0.30000001192092896,"y":0,"z":0},"localScale":{"x":1,"y":1,"z":1})"),
         oneObject(R"("N")", R"("position":{"x":0.1,"y":3.4028235e+38,"z":-1e-45},)"
                             R"("rotation":{"x":0.3,"y":0,"z":0},"localScale":{"x":1,"y":1,"z":1})")},
        {"just above, at and just below halfway between two floats",
         oneObject(R"("N")", R"("position":{"x":16777217.000000001,"y":16777217,"z":16777216.999999999},)"
                             R"("rotation":{"x":-16777217.000000001,"y":16777219,"z":1.00000005960464478},)"
                             R"("localScale":{"x":1,"y":1,"z":1})"),
         oneObject(
             R"("N")",
             R"("position":{"x":16777218,"y":16777216,"z":16777216},)"
             R"("rotation":{"x":-16777218,"y":16777220,"z":1.0000001},"localScale":{"x":1,"y":1,"z":1})")},
        {"below the smallest float reads as zero of its sign",
         oneObject(
             R"("N")",
             R"("position":{"x":1e-50,"y":-1e-50,"z":0.0000000000000000000000000000000000000000000000001},)"
             R"("rotation":{"x":1e-400,"y":0,"z":0},"localScale":{"x":1,"y":1,"z":1})"),
         oneObject(R"("N")", R"("position":{"x":0,"y":-0,"z":0},)"
                             R"("rotation":{"x":0,"y":0,"z":0},"localScale":{"x":1,"y":1,"z":1})")},
        {"escapes in names and keys",
         R"({"Level\u004eame":"\u0041\/B","ObjectsInScene":{"objects":[{"n\u0061me":"\ud83d\ude00 \u00e9 \"q\" \\",)"
         R"("transform":{)" +
             kUnit + "}}]}}",
         R"({"LevelName":"A/B","ObjectsInScene":{"objects":[{"name":"😀 é \"q\" \\","transform":{)" + kUnit +
             "}}]}}"},
        {"byte-order mark", "\xEF\xBB\xBF" + oneObject(R"("House")", kUnit), oneObject(R"("House")", kUnit)},
        {"duplicate key: the last one wins",
         R"({"LevelName":"first","LevelName":"L","ObjectsInScene":{"objects":[{"name":"House","transform":{)" +
             kUnit + R"(,"position":{"x":1,"y":2,"z":3}}}]}})",
         oneObject(R"("House")", kUnit)},
        {"keys match case-sensitively",
         R"({"levelname":"x","LevelName":"L","objectsInScene":{"objects":[{}]}})",
         R"({"LevelName":"L","ObjectsInScene":{"objects":[]}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical(c.input), c.expected) << c.label;
}

// Puts thousands of generated numbers through one document and compares each result with the float
// that std::from_chars gives for the same text.
TEST(LevelDocumentReader, RoundsRandomDecimalTextOnceToTheNearestFloat) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(99);
    std::uniform_int_distribution<int> digitCount(1, 25);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> exponent(-50, 40);
    std::uniform_int_distribution<int> coin(0, 1);
    // The two lists run in parallel: entry i of one is the text, entry i of the other the float it
    // must become.
    std::vector<std::string> numbers;
    std::vector<float> expected;
    // Counts accepted numbers, not attempts, so skipped ones are replaced until there are 10000.
    while (numbers.size() < 10000) {
        const int count = digitCount(random);
        std::string text = coin(random) ? "-" : "";
        // The first digit is 1 to 9, since JSON forbids a leading zero on a longer number. The
        // remainder folds a drawn 9 back to 0, which gives '1'.
        text += static_cast<char>('1' + digit(random) % 9);
        // The dot goes in front of digit number point, so a digit stands on both sides of it, as
        // JSON demands. With count 3, point 1 gives the form d.dd and point 2 gives dd.d; point 3
        // is never reached by the loop and leaves a whole number.
        const int point = std::uniform_int_distribution<int>(1, count)(random);
        for (int i = 1; i < count; ++i) {
            if (i == point) text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        // A negative exponent brings its own minus sign and a positive one gets no plus, so both
        // "e-12" and "E7" occur.
        if (coin(random)) text += (coin(random) ? "e" : "E") + std::to_string(exponent(random));
        float reference = 0.0f;
        // Converts straight to float, rounding once to the nearest value, which is the behaviour
        // the reader has to match.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), reference);
        // Skipping before either list grows keeps their indexes aligned.
        if (ec != std::errc{} || end != text.data() + text.size()) continue;  // outside the float range
        numbers.push_back(text);
        expected.push_back(reference);
    }
    std::string document = kPrefix;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Each element holds nothing but an x position, because the reader fills in the rest with
        // defaults. The three closing braces end position, transform and the object.
        document +=
            (i == 0 ? "" : ",") + std::string(R"({"transform":{"position":{"x":)") + numbers[i] + "}}}";
    }
    document += "]}}";
    const auto result = LevelData::readLevelDocument(document);
    ASSERT_TRUE(result) << result.error().describe();
    const auto& objects = result->ObjectsInScene.objects;
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(objects.size(), numbers.size());
    int mismatches = 0;
    // Stops after ten mismatches, so a broken conversion doesn't flood the log with thousands of
    // lines.
    for (std::size_t i = 0; i < numbers.size() && mismatches < 10; ++i) {
        // Comparing bits also catches a lost sign of zero, which the == of floats would let
        // through.
        if (bits(objects[i].transform.position.x) != bits(expected[i])) {
            ++mismatches;
            ADD_FAILURE() << numbers[i] << " read as " << objects[i].transform.position.x << ", expected "
                          << expected[i];
        }
    }
}

// The value 1e-45 is nearest to the smallest denormal, whose bits are just 1. The value -1e-50 is
// too small for any float and becomes zero, but must keep its minus sign as the top bit.
TEST(LevelDocumentReader, KeepsTheSignOfZeroAndDenormals) {
    const auto result = LevelData::readLevelDocument(
        oneObject(R"("N")", R"("position":{"x":-0,"y":1e-45,"z":-1e-50},"rotation":{},"localScale":{})"));
    ASSERT_TRUE(result) << result.error().describe();
    const auto& p = result->ObjectsInScene.objects.at(0).transform.position;
    EXPECT_EQ(bits(p.x), 0x80000000u);
    EXPECT_EQ(bits(p.y), 0x00000001u);
    EXPECT_EQ(bits(p.z), 0x80000000u);
}

// Short tokens read through the parser's conversion: zeros of either sign written in any of the
// plain forms, exact halfway cases between floats of several binades (ties go to the even
// mantissa), and the subnormal range, where a float has fewer bits.
TEST(LevelDocumentReader, ShortNumbersRoundOnceWhateverTheirBinadeAndZerosKeepTheirSign) {
    struct NumberCase {
        const char* token;
        std::uint32_t expected;  // bits of the float
    };
    // Ties in a higher binade: floats from 4294967296 up are 512 apart, so 4294967552 lies halfway
    // and falls to the even mantissa 0x4F800000, while 4294968064 lies halfway between ...01 and
    // ...02 and rises to ...02. In the subnormal range the step is about 1.4e-45, so 2e-45 is 1.43
    // steps and gives 1, and 3e-45 is 2.14 steps and gives 2. The last two tokens sit on either
    // side of the border between subnormal and normal.
    const NumberCase cases[] = {
        {"0", 0x00000000u},          {"-0", 0x80000000u},         {"0.0", 0x00000000u},
        {"-0.0", 0x80000000u},       {"0e0", 0x00000000u},        {"-0.0e5", 0x80000000u},
        {"16777217", 0x4B800000u},   {"16777219", 0x4B800002u},   {"-16777217", 0xCB800000u},
        {"33554434", 0x4C000000u},   {"33554438", 0x4C000002u},   {"67108868", 0x4C800000u},
        {"4294967552", 0x4F800000u}, {"4294968064", 0x4F800002u}, {"16777216.5", 0x4B800000u},
        {"16777218.5", 0x4B800001u}, {"1e-45", 0x00000001u},      {"2e-45", 0x00000001u},
        {"3e-45", 0x00000002u},      {"-1e-44", 0x80000007u},     {"1.1754942e-38", 0x007FFFFFu},
        {"1.17549435e-38", 0x00800000u},
    };
    for (const NumberCase& c : cases) {
        // The token is pasted in as written, so the reader sees these exact characters and not a
        // reformatted number.
        const auto result = LevelData::readLevelDocument(
            oneObject(R"("N")", std::string(R"("position":{"x":)") + c.token + R"(},"rotation":{},"localScale":{})"));
        ASSERT_TRUE(result) << c.token << ": " << result.error().describe();
        EXPECT_EQ(bits(result->ObjectsInScene.objects.at(0).transform.position.x), c.expected) << c.token;
    }
}

struct RejectCase {
    const char* label;
    std::string input;
    // Empty where the wording isn't fixed; the test then still demands some message.
    std::string what;  // a part of the error's description
    // Where the reader stood, with list indexes from 0. Empty for errors in the root itself and
    // for several syntax errors.
    std::string path;
    // Counted in bytes from the start of the input, a byte-order mark included: three mark bytes
    // and a space put the bad root at 4.
    std::size_t offset;
};

TEST(LevelDocumentReader, RejectsBrokenDocumentsSayingWhatAndWhere) {
    // A complete first object, so that the broken one is number 1 and the reported index can't be
    // right by accident.
    const std::string good = R"({"name":"A","transform":{)" + kUnit + "}}";
    // Ends exactly where the value of x belongs, so its length is the offset of whatever bad token
    // is appended.
    const std::string posX = kPrefix + good + R"(,{"name":"B","transform":{"position":{"x":)";
    // Offsets added to the prefix count the characters before the fault: {"name": is 8 long and
    // {"transform": is 13. A wrong value, number or escape is reported at the start of its token,
    // so the bad escape is at +8, the opening quote. Invalid UTF-8 and raw control characters are
    // reported at the offending byte itself: +11 is the 0xFF after the quote and "ab".
    const RejectCase cases[] = {
        {"empty", "", "empty", "", 0},
        {"only spaces", "  \n ", "empty", "", 0},
        {"root is an array", " [1]", "a level document is a JSON object, found an array", "", 1},
        {"root is a string", "\"x\"", "found a string", "", 0},
        {"root is a number after a byte-order mark", "\xEF\xBB\xBF 1", "found a number", "", 4},
        {"string where a number stands", posX + R"("1"}}}]}})", "expected a number, found a string",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"boolean where a number stands", posX + "true}}}]}}", "expected a number, found a boolean",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"number where a name stands", kPrefix + R"({"name":5})", "expected a string, found a number",
         "ObjectsInScene.objects[0].name", kPrefix.size() + 8},
        {"object where the list stands", R"({"ObjectsInScene":{"objects":{}}})",
         "expected an array, found an object", "ObjectsInScene.objects", 29},
        {"array where a transform stands", kPrefix + R"({"transform":[]}]}})",
         "expected an object, found an array", "ObjectsInScene.objects[0].transform", kPrefix.size() + 13},
        {"string as a list element", kPrefix + R"("House"]}})", "expected an object, found a string",
         "ObjectsInScene.objects[0]", kPrefix.size()},
        {"number above the float range", posX + "1e39}}}]}}", "number 1e39 is outside the 32-bit float range",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"negative number above the range", posX + "-3.5e38}}}]}}", "outside the 32-bit float range",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"number above the double range", posX + "1e400}}}]}}", "outside the 32-bit float range",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"integer above the range", posX + "1" + std::string(40, '0') + "}}}]}}",
         "outside the 32-bit float range", "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"leading zero", posX + "01}}}]}}", "invalid number 01",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"bare fraction dot", posX + "1.}}}]}}", "invalid number",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"empty exponent", posX + "1e}}}]}}", "invalid number",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"lone minus", posX + "-}}}]}}", "invalid number", "ObjectsInScene.objects[1].transform.position.x",
         posX.size()},
        {"number with garbage", posX + "1x}}}]}}", "invalid number",
         "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"plus sign", posX + "+1}}}]}}", "", "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"NaN", posX + "NaN}}}]}}", "", "ObjectsInScene.objects[1].transform.position.x", posX.size()},
        {"truncated in a list", kPrefix + good, "the document ends too early", "ObjectsInScene.objects",
         kPrefix.size() + good.size()},
        {"truncated in a string", R"({"LevelName":"ab)", "a string is not closed", "", 13},
        {"truncated after a key", R"({"LevelName")", "the document ends too early", "", 12},
        {"missing comma", R"({"LevelName":"L" "ObjectsInScene":{}})", "malformed JSON", "", 17},
        {"missing colon", R"({"LevelName" "L"})", "malformed JSON", "", 13},
        {"trailing content", R"({"LevelName":"L"} {})", "unexpected content after the end", "", 18},
        {"trailing number", R"({"LevelName":"L"} 1)", "unexpected content after the end", "", 18},
        {"trailing word", R"({"LevelName":"L"}x)", "unexpected content after the end", "", 17},
        {"trailing string", R"({"LevelName":"}"} "s")", "unexpected content after the end", "", 18},
        {"trailing comma", R"({"LevelName":"L",})", "", "", 17},
        {"invalid UTF-8 in a name", kPrefix + "{\"name\":\"ab\xFF\"}]}}", "not valid UTF-8", "",
         kPrefix.size() + 11},
        {"raw control character in a name", kPrefix + "{\"name\":\"a\nb\"}]}}", "control character", "",
         kPrefix.size() + 10},
        {"bad escape", kPrefix + R"({"name":"a\x"}]}})", "invalid escape", "ObjectsInScene.objects[0].name",
         kPrefix.size() + 8},
        {"bad literal in an unknown key", R"({"extra":[1,tru]})", "invalid literal", "extra[1]", 12},
        {"bad null in an unknown key", R"({"extra":nul})", "invalid literal", "extra", 9},
        {"missing comma in an unknown key", R"({"extra":[1 2]})", "malformed JSON", "extra", 12},
        {"bad number in an unknown key", R"({"extra":{"k":-01}})", "invalid number", "extra.k", 14},
    };
    for (const auto& c : cases) {
        const auto result = LevelData::readLevelDocument(c.input);
        // Must stop the test here, since a successful result has no error to look into below.
        ASSERT_FALSE(result) << c.label;
        // Covers the cases whose expected text is empty: any description contains an empty string,
        // so the search below would prove nothing for them.
        EXPECT_NE(result.error().what, "") << c.label;
        EXPECT_NE(result.error().describe().find(c.what), std::string::npos)
            << c.label << ": " << result.error().describe();
        EXPECT_EQ(result.error().path, c.path) << c.label << ": " << result.error().describe();
        EXPECT_EQ(result.error().offset, c.offset) << c.label << ": " << result.error().describe();
    }
}

TEST(LevelDocumentReader, DescribesTheErrorOnOneLine) {
    const auto result = LevelData::readLevelDocument(R"({"ObjectsInScene":{"objects":5}})");
    ASSERT_FALSE(result);
    // The one place that pins the full layout: message, path, then byte. The 29 is the length of
    // the text before the 5.
    EXPECT_EQ(result.error().describe(),
              "expected an array, found a number at ObjectsInScene.objects (byte 29)");
}

// The limit is inclusive and counts every byte, even a space after the end: a text of exactly
// maxBytes passes, one more byte fails, and raising the cap by one lets the same text through.
TEST(LevelDocumentReader, EnforcesTheSizeCap) {
    const std::string text = oneObject(R"("House")", kUnit);
    EXPECT_TRUE(LevelData::readLevelDocument(text, {.maxBytes = text.size()}));
    const auto result = LevelData::readLevelDocument(text + " ", {.maxBytes = text.size()});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().what, "the document is " + std::to_string(text.size() + 1) +
                                       " bytes, over the limit of " + std::to_string(text.size()) + " bytes");
    EXPECT_TRUE(LevelData::readLevelDocument(text + " ", {.maxBytes = text.size() + 1}));
}

// Depth counts each open object or array, the root being 1. Then come ObjectsInScene, its list,
// the element, its transform and position, which makes 6, so a cap of 5 fails at the brace that
// opens position.
TEST(LevelDocumentReader, EnforcesTheNestingCap) {
    const std::string text = oneObject(R"("House")", kUnit);
    EXPECT_TRUE(LevelData::readLevelDocument(text, {.maxDepth = 6}));
    const auto shallow = LevelData::readLevelDocument(text, {.maxDepth = 5});
    ASSERT_FALSE(shallow);
    EXPECT_EQ(shallow.error().describe(),
              "arrays and objects nested deeper than 5 levels at "
              "ObjectsInScene.objects[0].transform.position (byte " +
                  std::to_string(text.find(R"({"x")")) + ")");

    // Deep nesting in an ignored value stops at the cap instead of recursing without bound.
    const std::string deep = R"({"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const auto result = LevelData::readLevelDocument(deep);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().what, "arrays and objects nested deeper than 64 levels");
    // The 9 bytes of {"extra": come first. The root uses one of the 64 levels and 63 brackets use
    // the others, so the bracket with index 63 is the first one too many.
    EXPECT_EQ(result.error().offset, 9u + 63u);
    // Only the start is compared, as the full path repeats [0] for each level.
    EXPECT_EQ(result.error().path.substr(0, 11), "extra[0][0]");
    // With the root this makes exactly 64 levels, the deepest nesting the default limits allow.
    const std::string nested63 = R"({"extra":)" + std::string(63, '[') + std::string(63, ']') + "}";
    EXPECT_TRUE(LevelData::readLevelDocument(nested63))
        << LevelData::readLevelDocument(nested63).error().describe();
}

// Reads a long, a short, a broken and again a long text with the same reader. Nothing of an
// earlier document may show up in a later one, and a failed read must not spoil the next.
TEST(LevelDocumentReader, ReusesOneReaderForManyDocuments) {
    LevelData::LevelDocumentReader reader;
    const std::string big = oneObject(R"("a long name that makes this text longer")", kUnit);
    const std::string small = R"({"LevelName":"s"})";
    ASSERT_TRUE(reader.read(big));
    const auto second = reader.read(small);
    ASSERT_TRUE(second) << second.error().describe();
    EXPECT_EQ(second->LevelName, "s");
    // The long document had one object; a leftover would appear here.
    EXPECT_TRUE(second->ObjectsInScene.objects.empty());
    // Cutting the last brace leaves the root open, so the failure comes only after everything else
    // has been read.
    EXPECT_FALSE(reader.read(big.substr(0, big.size() - 1)));
    const auto fourth = reader.read(big);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->ObjectsInScene.objects.at(0).name, "a long name that makes this text longer");
}

}  // namespace
