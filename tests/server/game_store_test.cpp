#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "server/storage/atomic_file.h"
#include "server/storage/game_store.h"
#include "tests/support/temp_dir.h"

namespace server::storage {
namespace {

namespace fs = std::filesystem;

class GameStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<GameStore> open() {
        auto db = GameStore::open(dir_.path() / "plovik.db");
        EXPECT_TRUE(db) << db.error().message;
        // The value is moved out only when there is one; after a failure the test gets null, with
        // the message already recorded.
        return db ? std::move(db).value() : nullptr;
    }
    // googletest makes a new fixture object for each test, so no two tests share this folder.
    testsupport::TempDir dir_{"game-store"};
};

TEST_F(GameStoreTest, SchemaIsVersionedAndDataSurvivesReopening) {
    {
        auto db = open();
        EXPECT_EQ(db->schemaVersion().valueOr(-1), GameStore::newestSchemaVersion());
        EXPECT_EQ(db->publishGame("Castle", "ann@example.org").valueOr(Claim::takenByOther), Claim::claimed);
        EXPECT_TRUE(db->addPlay("Castle"));
    }
    auto db = open();
    EXPECT_EQ(db->schemaVersion().valueOr(-1), GameStore::newestSchemaVersion());
    auto games = db->listGames(std::nullopt);
    ASSERT_TRUE(games);
    ASSERT_EQ(games->size(), 1u);
    EXPECT_EQ((*games)[0].username, "ann@example.org");
    EXPECT_EQ(db->counts("Castle")->plays, 1);
    // One server per file: the bound is counted in the process, the cloud keeps its own file.
    EXPECT_EQ(db->sharedStoredTotal(), nullptr);
    EXPECT_EQ(db->cloudRecords(), nullptr);
}

// A data folder from before the listing carried its owner opens with its games, owners and order.
TEST_F(GameStoreTest, AFirstVersionDatabaseKeepsItsListingWhenUpgraded) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "plovik.db").c_str(), &raw), SQLITE_OK);
    const char* v1 =
        "CREATE TABLE claims(name TEXT PRIMARY KEY, owner TEXT NOT NULL COLLATE NOCASE, claimed_at INTEGER NOT NULL);"
        "CREATE TABLE listings(name TEXT PRIMARY KEY REFERENCES claims(name) ON DELETE CASCADE, seq INTEGER NOT NULL);"
        "CREATE INDEX listings_by_seq ON listings(seq);"
        "CREATE TABLE counters(name TEXT PRIMARY KEY, plays INTEGER NOT NULL DEFAULT 0,"
        " likes INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE uploads(name TEXT PRIMARY KEY, owner TEXT NOT NULL COLLATE NOCASE, stored_at INTEGER NOT NULL);"
        "INSERT INTO claims VALUES('Old', 'Ann@Example.org', 1), ('Newer', 'bob@example.org', 2);"
        "INSERT INTO listings VALUES('Old', 1), ('Newer', 2);"
        "INSERT INTO counters VALUES('Old', 3, 4);"
        "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(raw, v1, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    auto db = open();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->schemaVersion().valueOr(-1), GameStore::newestSchemaVersion());
    auto page = db->listPage(std::nullopt, 10, "ann@EXAMPLE.org");
    ASSERT_TRUE(page) << page.error().message;
    ASSERT_EQ(page->games.size(), 1u);
    EXPECT_EQ(page->games[0].gamename, "Old");
    EXPECT_EQ(page->games[0].username, "Ann@Example.org");
    auto all = db->listGames(std::nullopt);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].gamename, "Newer");
    EXPECT_EQ(db->counts("Old")->likes, 4);
    const auto before = db->listVersion();
    ASSERT_TRUE(before);
    ASSERT_TRUE(db->publishGame("Third", "eve@example.org"));
    EXPECT_NE(db->listVersion().valueOr(*before), *before);
    EXPECT_EQ(db->listGames(std::nullopt)->front().gamename, "Third");
}

TEST_F(GameStoreTest, RefusesADatabaseFromTheFuture) {
    open().reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "plovik.db").c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "PRAGMA user_version=99;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    auto db = GameStore::open(dir_.path() / "plovik.db");
    // This must be fatal, because the next line reads error(), which belongs to a failed result.
    ASSERT_FALSE(db);
    EXPECT_NE(db.error().message.find("newer"), std::string::npos);
}

TEST_F(GameStoreTest, ClaimsAndListOrder) {
    auto db = open();
    // Unwraps a result for comparison. Where takenByOther is the expected answer the fallback
    // would match it, so there the EXPECT_TRUE is what catches an error.
    auto claim = [](base::Result<Claim> r) {
        EXPECT_TRUE(r) << r.error().message;
        return r.valueOr(Claim::takenByOther);
    };
    EXPECT_EQ(claim(db->claimGame("A", "ann@example.org")), Claim::claimed);
    EXPECT_EQ(claim(db->claimGame("A", "ANN@example.org")), Claim::owned);
    EXPECT_EQ(claim(db->claimGame("A", "eve@example.org")), Claim::takenByOther);
    EXPECT_EQ(claim(db->publishGame("A", "eve@example.org")), Claim::takenByOther);
    EXPECT_EQ(db->listGames(std::nullopt)->size(), 0u);  // claimed, not yet listed
    EXPECT_EQ(claim(db->publishGame("A", "ann@example.org")), Claim::owned);
    EXPECT_EQ(claim(db->publishGame("B", "bob@example.org")), Claim::claimed);
    EXPECT_EQ(claim(db->publishGame("C", "ann@example.org")), Claim::claimed);
    // Joins the names in list order, so one string comparison checks both membership and order;
    // nullopt asks for the games of all owners.
    auto order = [&](std::optional<std::string> owner) {
        std::string names;
        const auto games = db->listGames(owner);
        for (const auto& g : *games) names += g.gamename;
        return names;
    };
    EXPECT_EQ(order(std::nullopt), "CBA");
    EXPECT_EQ(order("ann@example.org"), "CA");
    EXPECT_EQ(claim(db->publishGame("A", "ann@example.org")), Claim::owned);
    // Republishing moved A from last to first.
    EXPECT_EQ(order(std::nullopt), "ACB");
    // Names are bound, never spliced into SQL.
    EXPECT_EQ(claim(db->publishGame("x'); DROP TABLE claims; --", "m@example.org")), Claim::claimed);
    // Three one-letter names plus the long one, stored unchanged; had its text run as SQL, the
    // claims table would be gone.
    EXPECT_EQ(order(std::nullopt).size(), 3u + std::string("x'); DROP TABLE claims; --").size());
    EXPECT_EQ(claim(db->claimUpload("A", "eve@example.org")), Claim::claimed);  // own namespace
}

TEST_F(GameStoreTest, ConcurrentIncrementsAreNotLost) {
    auto db = open();
    ASSERT_TRUE(db->publishGame("G", "ann@example.org"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto played = db->addPlay("G");
                EXPECT_TRUE(played) << played.error().message;
                if (i % 4 == 0) {
                    auto liked = db->addLike("G");
                    EXPECT_TRUE(liked) << liked.error().message;
                }
            }
        });
    for (auto& t : threads) t.join();
    auto c = db->counts("G");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->plays, 1600);
    EXPECT_EQ(c->likes, 400);
    EXPECT_EQ(db->counts("Unknown")->plays, 0);
}

// Readers on their own connections see every commit made before they began, while writes go on.
TEST_F(GameStoreTest, ReadsRunBesideWritesAndSeeWhatWasCommitted) {
    auto db = open();
    constexpr int kGames = 200;
    std::atomic<int> published{0};
    std::atomic<int> badReads{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The counter goes up only after publishGame has succeeded, so at least that many games
        // are committed whenever a reader looks at it.
        for (int i = 0; i < kGames; ++i)
            if (db->publishGame("G" + std::to_string(i), "ann@example.org")) ++published;
        // Set even if some publishes failed, so that the readers' loops end and the threads can be
        // joined.
        done = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!done) {
                // Must be read before the list is fetched. If 57 games are counted here, the list
                // may already hold 58 but never fewer than 57; in the other order a correct read
                // could look short.
                const int before = published;
                auto games = db->listGames("ann@example.org");
                if (!games || static_cast<int>(games->size()) < before) ++badReads;
            }
        });
    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(badReads, 0);
    EXPECT_EQ(published, kGames);
    EXPECT_EQ(db->listGames(std::nullopt)->size(), static_cast<std::size_t>(kGames));
}

TEST_F(GameStoreTest, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
    const auto file = dir_.path() / "f.txt";
    // A file that did not exist counts as size 0. The fallback 99 matches neither this nor the 5
    // below, so an error cannot pass.
    EXPECT_EQ(writeFileAtomically(file, "first").valueOr(99), 0u);
    EXPECT_EQ(writeFileAtomically(file, std::string("second\0", 7)).valueOr(99), 5u);  // the size it replaced
    EXPECT_EQ(readWholeFile(file).valueOr(""), std::string("second\0", 7));
    EXPECT_FALSE(writeFileAtomically(dir_.path() / "missing" / "f.txt", "x"));
    EXPECT_FALSE(readWholeFile(dir_.path() / "none"));
    int entries = 0;
    // Anything but f.txt would be a leftover temporary; this test opens no store, so no database
    // files are expected here.
    for (const auto& e : fs::directory_iterator(dir_.path())) entries += e.path().filename() != "f.txt" ? 1 : 0;
    EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace server::storage
