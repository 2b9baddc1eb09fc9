/*
 * Checks which game names checkName lets through, with one list it must accept and one it must
 * refuse. The pairs are close on purpose: "x.y" passes but "x..y" does not, and 128 letters pass
 * but 129 do not.
 */
#include <gtest/gtest.h>

#include "server/names.h"

namespace server {
namespace {

TEST(CheckName, AcceptsOrdinaryAndNonAsciiNames) {
    for (const char* name : {"Castle", "a&b", "c#d", "e=f", "g+h", "i j", "Žluťoučký kůň", "日本語", "x.y", "a-b_c~d",
                             "emoji\xF0\x9F\x98\x80"})
        EXPECT_TRUE(checkName(name)) << name;
    EXPECT_TRUE(checkName(std::string(128, 'n')));
}

TEST(CheckName, RefusesWhatCouldEscapeAFolderOrBreakALine) {
    // The name with a NUL needs its explicit length, or it would shrink to the valid name "a".
    // Overlong forms matter because a lax decoder turns C0 AF into (0 << 6) | 2F, which is "/".
    const std::vector<std::string> bad = {"",
                                          ".",
                                          "..",
                                          "../x",
                                          "x/..",
                                          "a/b",
                                          "a\\b",
                                          "x..y",
                                          std::string("a\0b", 3),
                                          "a\nb",
                                          "a\rb",
                                          "\t",
                                          "a\x7f",
                                          std::string(129, 'n'),
                                          "\xff",
                                          "\xC0\xAF",           // overlong "/"
                                          "\xE0\x80\xAF",       // overlong "/"
                                          "\xED\xA0\x80",       // surrogate
                                          "\xF4\x90\x80\x80",   // above U+10FFFF
                                          "\xC2\x85",           // C1 next line
                                          "\xE6\x97"};          // truncated sequence
    for (const auto& name : bad) {
        const auto checked = checkName(name);
        // PrintToString escapes control and invalid bytes, so a failing name stays readable in the
        // output.
        ASSERT_FALSE(checked) << testing::PrintToString(name);
        EXPECT_FALSE(checked.error().message.empty());
        // The message must stay on one line even when the refused name holds a line break.
        EXPECT_EQ(checked.error().message.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace server
