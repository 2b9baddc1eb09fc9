/*
 * Checks the two count helpers against tables: compactCountText shortens an integer to a label,
 * and parseCount reads text into an integer or nullopt. Each test loops over its rows and prints
 * the input of a failing one.
 */
#include "cloud/count_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CompactCountText, Table) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {42, "42"},
        {999, "999"},
        {1000, "1k"},
        {1001, "1k"},
        {1004, "1k"},
        {1005, "1k"},      // 100.5 hundredths: midpoint to even 100
        {1006, "1.01k"},
        {1015, "1.02k"},   // 101.5 -> 102
        {1125, "1.12k"},   // 112.5 -> 112
        {1135, "1.14k"},   // 113.5 -> 114
        {1234, "1.23k"},
        {1500, "1.5k"},
        {1050, "1.05k"},
        {9995, "10k"},     // 999.5 -> 1000
        {999'995, "1000k"},
        {1'000'000, "1000k"},
        {-1, "-1"},
        {-5000, "-5000"},  // below 1000: plain decimal
        {INT_MAX, "2147483.65k"},
        {INT_MIN, "-2147483648"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(cloud::compactCountText(n), want) << n;
}

TEST(ParseCount, Table) {
    // Empty text counts as zero, but a lone space is refused.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"", 0},
        {"0", 0},
        {"17", 17},
        {" 17 ", 17},
        {"+17", 17},
        {"-17", -17},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"+-1", std::nullopt},
        {"++1", std::nullopt},
        {" ", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(cloud::parseCount(text), want) << '"' << text << '"';
}

}  // namespace
