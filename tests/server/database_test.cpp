/*
 * Runs the SQLite-backed Database and the atomic file helpers against real files on disk. The
 * fixture gives each test a folder of its own and deletes it afterwards. Its open() creates or
 * reopens plovik.db there, so a test can close one Database and check what the next one reads
 * back. A failed open comes back as an empty result, with the reason in the caller's error string.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <thread>

#include "server/storage/atomic_file.h"
#include "server/storage/database.h"

namespace server::storage {
namespace {

namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("plovik-db-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::unique_ptr<Database> open() {
        std::string error;
        auto db = Database::open(dir_ / "plovik.db", error);
        // EXPECT is used because ASSERT macros need a function that returns void; after a failed
        // open the caller gets null.
        EXPECT_TRUE(db) << error;
        return db;
    }
    fs::path dir_;
};

TEST_F(DatabaseTest, SchemaIsVersionedAndDataSurvivesReopening) {
    std::string error;
    {
        // This scope destroys the first Database before the second open, so the checks below read
        // the file and not memory.
        auto db = open();
        EXPECT_EQ(db->schemaVersion(), Database::newestSchemaVersion());
        EXPECT_EQ(db->publishGame("Castle", "ann@example.org", error), ClaimResult::claimed);
        EXPECT_TRUE(db->addPlay("Castle", error));
    }
    auto db = open();
    EXPECT_EQ(db->schemaVersion(), Database::newestSchemaVersion());
    auto games = db->listGames(std::nullopt, error);
    ASSERT_TRUE(games);
    ASSERT_EQ(games->size(), 1u);
    EXPECT_EQ((*games)[0].username, "ann@example.org");
    EXPECT_EQ(db->counts("Castle", error)->plays, 1);
}

TEST_F(DatabaseTest, RefusesADatabaseFromTheFuture) {
    open().reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "plovik.db").c_str(), &raw), SQLITE_OK);
    // 99 must stay above newestSchemaVersion(), or open() would have no reason to refuse.
    sqlite3_exec(raw, "PRAGMA user_version=99;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    std::string error;
    EXPECT_FALSE(Database::open(dir_ / "plovik.db", error));
    EXPECT_NE(error.find("newer"), std::string::npos);
}

TEST_F(DatabaseTest, ClaimsAndListOrder) {
    auto db = open();
    std::string error;
    EXPECT_EQ(db->claimGame("A", "ann@example.org", error), ClaimResult::claimed);
    EXPECT_EQ(db->claimGame("A", "ANN@example.org", error), ClaimResult::owned);
    EXPECT_EQ(db->claimGame("A", "eve@example.org", error), ClaimResult::takenByOther);
    EXPECT_EQ(db->publishGame("A", "eve@example.org", error), ClaimResult::takenByOther);
    EXPECT_EQ(db->listGames(std::nullopt, error)->size(), 0u);  // claimed, not yet listed
    // ann has held A since her claim, so the answer is owned, yet this is the call that lists A.
    EXPECT_EQ(db->publishGame("A", "ann@example.org", error), ClaimResult::owned);
    EXPECT_EQ(db->publishGame("B", "bob@example.org", error), ClaimResult::claimed);
    EXPECT_EQ(db->publishGame("C", "ann@example.org", error), ClaimResult::claimed);
    auto order = [&](std::optional<std::string> owner) {
        std::string names;
        const auto games = db->listGames(owner, error);
        for (const auto& g : *games) names += g.gamename;
        return names;
    };
    // The latest publish comes first: A, B, C were published in that order, and ann's own list
    // just leaves out B.
    EXPECT_EQ(order(std::nullopt), "CBA");
    EXPECT_EQ(order("ann@example.org"), "CA");
    // Publishing again moves A to the front, so CBA becomes ACB.
    EXPECT_EQ(db->publishGame("A", "ann@example.org", error), ClaimResult::owned);
    EXPECT_EQ(order(std::nullopt), "ACB");
    // Names are bound, never spliced into SQL.
    EXPECT_EQ(db->publishGame("x'); DROP TABLE claims; --", "m@example.org", error), ClaimResult::claimed);
    EXPECT_EQ(order(std::nullopt).size(), 3u + std::string("x'); DROP TABLE claims; --").size());
    EXPECT_EQ(db->claimUpload("A", "eve@example.org", error), ClaimResult::claimed);  // own namespace
}

TEST_F(DatabaseTest, ConcurrentIncrementsAreNotLost) {
    auto db = open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each thread has its own error string; sharing one would be a data race.
            std::string error;
            for (int i = 0; i < 200; ++i) {
                EXPECT_TRUE(db->addPlay("G", error)) << error;
                // True for 50 of the 200 rounds, so 8 threads give 400 likes beside 1600 plays.
                if (i % 4 == 0) {
                    EXPECT_TRUE(db->addLike("G", error)) << error;
                }
            }
        });
    for (auto& t : threads) t.join();
    std::string error;
    auto c = db->counts("G", error);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->plays, 1600);
    EXPECT_EQ(c->likes, 400);
    EXPECT_EQ(db->counts("Unknown", error)->plays, 0);
}

TEST_F(DatabaseTest, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
    const auto file = dir_ / "f.txt";
    EXPECT_EQ(writeFileAtomically(file, "first"), std::nullopt);
    // The explicit length keeps the trailing NUL: six letters plus one byte make 7.
    EXPECT_EQ(writeFileAtomically(file, std::string("second\0", 7)), std::nullopt);
    EXPECT_EQ(readWholeFile(file), std::string("second\0", 7));
    // A value here means failure: the missing parent folder is not created on demand.
    EXPECT_TRUE(writeFileAtomically(dir_ / "missing" / "f.txt", "x").has_value());
    EXPECT_EQ(readWholeFile(dir_ / "none"), std::nullopt);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.path().filename() != "f.txt" ? 1 : 0;
    EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace server::storage
