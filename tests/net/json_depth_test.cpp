#include "net/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonNestingDepth, CountsOnlyBracketsOutsideStrings) {
    const struct {
        std::string text;
        int depth;
    } cases[] = {
        {"", 0},
        {"42", 0},
        {R"("[{[{")", 0},
        {"[]", 1},
        {R"({"a":[1,{"b":[]}]})", 4},
        {R"([[],[[]],[]])", 3},
        {R"({"k":"\"[[[","v":[1]})", 2},   // an escaped quote does not end the string
        {R"({"k":"\\","v":[[1]]})", 3},    // an escaped backslash does not escape the closing quote
        {std::string(500, '[') + std::string(500, ']'), 500},
        {"[[[", 3},  // unbalanced text still reports how deep it went
    };
    for (const auto& c : cases) EXPECT_EQ(net::jsonNestingDepth(c.text), c.depth) << c.text.substr(0, 40);
}

TEST(JsonRootContainerEnd, FindsTheCloseOfTheFirstObjectOrArray) {
    constexpr auto npos = std::string_view::npos;
    const struct {
        std::string text;
        std::size_t end;
    } cases[] = {
        {"{}", 2},
        {"  [1,[2]] tail", 9},
        {R"({"a":"}"} x)", 9},  // a bracket inside a string is not the close
        {R"({"a":"\"}"})", 11},
        {"{[}", npos},  // never back to depth 0
        {"\"s\"", npos},
        {"", npos},
    };
    for (const auto& c : cases) EXPECT_EQ(net::jsonRootContainerEnd(c.text), c.end) << c.text;
}

}  // namespace
