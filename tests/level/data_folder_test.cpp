/*
 * Checks that unusable game names are refused wherever a path would be built from them, and that
 * account data survives being written and read back. The first test compares paths under /data as
 * plain text. The second works in a temporary directory, and its steps build on each other: no
 * file, then a file without a separator, then valid accounts that overwrite it.
 */
#include "level/data_folder.h"

#include <gtest/gtest.h>

#include "platform/engine/files.h"
#include "tests/support/temp_dir.h"

using level::DataFolder;

TEST(DataFolder, GameNamesThatCouldEscapeNeverBuildAPath) {
    const DataFolder folder("/data");
    // The name check and the path builders must give the same verdict on a name. Two dots are
    // refused even inside a name, so "x..y" fails although it is no parent-directory step, while
    // spaces, non-ASCII letters and "&=#" pass.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"town", true},        {"my town 2", true},  {"\xC5\xBE" "aba", true}, {"a&b=c#d", true},
        {"a/b", false},        {"a\\b", false},      {"..", false},             {"../x", false},
        {"x..y", false},       {"", false},          {"tab\there", false},      {"nl\n", false},
        {"del\x7F", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(level::isSafeGameName(c.name), c.safe) << c.name;
        EXPECT_EQ(folder.thumbnail(c.name).ok(), c.safe) << c.name;
        EXPECT_EQ(folder.downloadedLevel(c.name).ok(), c.safe) << c.name;
        if (!c.safe) {
            EXPECT_EQ(folder.stagedLevel(c.name).error().message,
                      std::string("not a usable scene name: ") + c.name);
        }
    }
    // The explicit length of 5 keeps the embedded NUL and the "x" in the view. Built from a plain
    // C string, the view would end at "nul" and hide the character under test.
    EXPECT_FALSE(level::isSafeGameName(std::string_view("nul\0x", 5)));
    EXPECT_EQ(*folder.thumbnail("town"), "/data/images/town.png");
    EXPECT_EQ(*folder.downloadedLevel("town"), "/data/DownloadedLevels/town_CustomLevel.json");
    EXPECT_EQ(*folder.stagedScreenshot("town"), "/data/town.png");
    EXPECT_EQ(*folder.stagedLevel("town"), "/data/town_CustomLevel.json");
    EXPECT_EQ(folder.accountFile(), "/data/signingsuccess.txt");
    EXPECT_EQ(folder.myGamesFile(), "/data/mygames.txt");
}

TEST(DataFolder, AccountFileFieldTwoIsTheEmail) {
    const testsupport::TempDir temp("account");
    const auto& dir = temp.path();
    const DataFolder folder(dir);
    EXPECT_FALSE(folder.readAccount()) << "missing file: not signed in";
    ASSERT_TRUE(engine::files::writeFileAtomic(folder.accountFile(), "no separator"));
    EXPECT_FALSE(folder.readAccount()) << "a text without ';': not signed in";
    ASSERT_TRUE(folder.writeAccount({"Ana Kovač", "ana@example.com"}));
    EXPECT_EQ(*engine::files::readFile(folder.accountFile()), "Ana Kovač;ana@example.com") << "no line end";
    auto a = folder.readAccount();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->displayName, "Ana Kovač");
    EXPECT_EQ(a->email, "ana@example.com");
    // A display name with ";" shifts the e-mail to field 3; field 2 is part of the name.
    ASSERT_TRUE(folder.writeAccount({"Ana;K", "ana@example.com"}));
    EXPECT_EQ(folder.readAccount()->email, "K");
    ASSERT_TRUE(folder.createFolders());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "images"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "DownloadedLevels"));
}
