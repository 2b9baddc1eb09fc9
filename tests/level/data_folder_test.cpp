/*
 * Checks that a data folder object builds a file path from a game name only when the name passes
 * the name rules, and that account details can be written and read back. The name tests compare
 * returned values under a fixed /data root. The account test works in a temporary folder, and its
 * steps depend on their order, since each write replaces the account file that the next read sees.
 */
#include "level/data_folder.h"

#include <gtest/gtest.h>

#include "platform/engine/files.h"
#include "tests/support/temp_dir.h"

using level::DataFolder;

TEST(DataFolder, GameNamesThatCouldEscapeNeverBuildAPath) {
    const DataFolder folder("/data");
    // The first two bytes of the third name stand in their own literal because a hex escape takes
    // in every hex digit after it: joined to "aba", the second escape would run on through the
    // letters.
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
    // Needs an explicit length, so it can't join the table: as a plain C string the name would end
    // at the zero byte and be tested as the harmless "nul".
    EXPECT_FALSE(level::isSafeGameName(std::string_view("nul\0x", 5)));
    EXPECT_EQ(*folder.thumbnail("town"), "/data/images/town.png");
    EXPECT_EQ(*folder.downloadedLevel("town"), "/data/DownloadedLevels/town_CustomLevel.json");
    EXPECT_EQ(*folder.stagedScreenshot("town"), "/data/town.png");
    EXPECT_EQ(*folder.stagedLevel("town"), "/data/town_CustomLevel.json");
    EXPECT_EQ(folder.accountFile(), "/data/signingsuccess.txt");
    EXPECT_EQ(folder.myGamesFile(), "/data/mygames.txt");
}

// Two separate limits are pinned. 40 two-byte letters (80 bytes) pass and 41 plain letters fail,
// so the first limit counts code points; 33 emoji are under 40 characters but fail on their 132
// bytes.
TEST(DataFolder, ANameTooLongForAFileSystemOrTheServerIsRefusedWithTheReason) {
    const std::string forty(40, 'a');
    const std::string zaba40 = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "\xC5\xBE";  // 40 code points, 80 bytes
        return s;
    }();
    const std::string emoji33 = [] {
        std::string s;
        for (int i = 0; i < 33; ++i) s += "\xF0\x9F\x98\x80";  // 33 code points, 132 bytes
        return s;
    }();
    const struct {
        std::string name;
        const char* problem;  // nullptr: usable
    } cases[] = {
        {forty, nullptr},
        {zaba40, nullptr},
        {forty + "a", "A name can be at most 40 characters long"},
        {emoji33, "This name is too long for the game server; use fewer special letters"},
        {"a/b", "A name can't hold / or \\ (it would be a folder path)"},
        {"../up", "A name can't hold / or \\ (it would be a folder path)"},
        {"x..y", "A name can't hold \"..\""},
        {"tab\there", "A name can't hold tabs, line breaks or other control characters"},
        {"", "A name is needed"},
    };
    const DataFolder folder("/data");
    for (const auto& c : cases) {
        const auto problem = level::gameNameProblem(c.name);
        // Both sides turn "no problem" into the same word, so one comparison covers good and bad
        // names. "../up" breaks two rules and must report the slash, not the dots.
        EXPECT_EQ(problem.value_or("usable"), c.problem ? c.problem : "usable") << c.name;
        EXPECT_EQ(folder.downloadedLevel(c.name).ok(), c.problem == nullptr) << c.name;
    }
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
    // Comes last on purpose: the account file lies directly in the root, so the writes above work
    // before the subfolders exist.
    ASSERT_TRUE(folder.createFolders());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "images"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "DownloadedLevels"));
}
