// "mygames.txt" lines and the author the detail view takes from them.
#include <gtest/gtest.h>

#include "catalogue/my_games_file.h"
#include "platform/engine/files.h"
#include "tests/support/temp_dir.h"

namespace {

// \n, \r\n and a lone \r each end one line, so "\r\r" encloses an empty line. An end at the very
// end of the text starts no further line, so "b;y\n\n" gives "b;y" and one empty line, not two.
TEST(MyGamesFile, LinesAreReadWholeWhateverTheirEnds) {
    testsupport::TempDir dir("mygames");
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a;x\nb;y\n", {"a;x", "b;y"}},
        {"a;x\r\nb;y", {"a;x", "b;y"}},
        {"a;x\r\rb;y\n\n", {"a;x", "", "b;y", ""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(engine::files::writeFileAtomic(dir.path() / "mygames.txt", c.text));
        auto lines = catalogue::readAllLines(dir.path() / "mygames.txt");
        ASSERT_TRUE(lines);
        EXPECT_EQ(*lines, c.lines) << c.text;
    }
    // A file that is not there gives no value at all, which keeps it apart from a file without
    // lines.
    EXPECT_FALSE(catalogue::readAllLines(dir.path() / "missing.txt"));
}

// The first field must match whole, so "castle2" does not count for "castle", and fields after the
// second are ignored. A line without ";" gives no author, even when it equals the name asked for.
TEST(MyGamesFile, TheAuthorIsTheSecondFieldOfTheLastLineNamingTheGame) {
    const std::vector<std::string> lines = {"castle;first@x", "no separator", "tower;t@x", "castle;second@x;extra",
                                            "castle2;not@this"};
    EXPECT_EQ(catalogue::authorOf(lines, "castle"), "second@x");
    EXPECT_EQ(catalogue::authorOf(lines, "tower"), "t@x");
    EXPECT_EQ(catalogue::authorOf(lines, "moat"), std::nullopt);
    EXPECT_EQ(catalogue::authorOf(lines, "no separator"), std::nullopt);
    EXPECT_EQ(catalogue::myGamesLine({"castle", "me@x"}), "castle;me@x\n");
    EXPECT_TRUE(catalogue::holdsPathSeparator("a/b"));
    EXPECT_TRUE(catalogue::holdsPathSeparator("a\\b"));
    EXPECT_FALSE(catalogue::holdsPathSeparator("a.b"));
}

}  // namespace
