// The SQLite layer under the game records and the cloud store: migrations, transactions that roll
// back unless committed, statements lent twice, and reads that neither wait for nor see a write in
// progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "server/storage/sqlite.h"
#include "tests/support/temp_dir.h"

namespace server::storage {
namespace {

// Runs the Sqlite class against a real file, t.db, in a temporary folder. Each test opens the file
// with the first few migrations of a list, and that number sets both the schema version and the
// starting rows: one gives an empty table, two give the row 1, three give the rows 1 and 2. The
// work itself is done in callbacks given to read() and write(), which lend them a connection;
// count and insert are the shared building blocks of those callbacks.
const char* const kMigrations[] = {
    "CREATE TABLE t(v INTEGER NOT NULL);",
    "INSERT INTO t(v) VALUES(1);",
    "INSERT INTO t(v) VALUES(2);",
};

class SqliteTest : public ::testing::Test {
protected:
    // Calls within one test open the same file, so a later open finds what an earlier one
    // committed.
    std::unique_ptr<Sqlite> open(std::span<const char* const> migrations) {
        auto db = Sqlite::open(dir_.path() / "t.db", migrations);
        EXPECT_TRUE(db) << db.error().message;
        return db ? std::move(db).value() : nullptr;
    }
    // Fits read() directly as a callback. The tests unwrap its result with valueOr(-1), so an
    // error can never pass for a real count.
    static base::Result<std::int64_t> count(SqliteConnection& c) {
        auto st = c.statement("SELECT COUNT(*) FROM t");
        if (!st) return st.error();
        if (!st->next()) return base::Error{"no row"};
        return st->integer(0);
    }
    static base::Result<void> insert(SqliteConnection& c, std::int64_t v) {
        auto st = c.statement("INSERT INTO t(v) VALUES(?1)");
        if (!st) return st.error();
        return st->bind(1, v).run();
    }
    testsupport::TempDir dir_{"sqlite"};
};

TEST_F(SqliteTest, MigrationsApplyOnceInOrderAndAFailedOneChangesNothing) {
    {
        // The block closes this database before the next open, so the version has to come from the
        // file.
        auto db = open(std::span(kMigrations).first(2));
        EXPECT_EQ(db->schemaVersion().valueOr(-1), 2);
    }
    {
        auto db = open(kMigrations);  // only the third runs now
        EXPECT_EQ(db->schemaVersion().valueOr(-1), 3);
        // Had the first two migrations run again, the CREATE TABLE would have failed on the
        // existing table.
        EXPECT_EQ(db->read(count).valueOr(-1), 2);
    }
    // The fourth entry is valid and the fifth names a table that does not exist, so one open both
    // advances and fails.
    const char* const broken[] = {kMigrations[0], kMigrations[1], kMigrations[2], "INSERT INTO t(v) VALUES(4);",
                                  "INSERT INTO nowhere VALUES(5);"};
    auto failed = Sqlite::open(dir_.path() / "t.db", broken);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("schema version 5"), std::string::npos) << failed.error().message;
    auto db = open(std::span(broken).first(4));  // version 4 was kept; 5 left nothing behind
    EXPECT_EQ(db->schemaVersion().valueOr(-1), 4);
    // The rows are 1, 2 and 4.
    EXPECT_EQ(db->read(count).valueOr(-1), 3);
    // The file is at version 4 and this list ends at 3.
    EXPECT_FALSE(Sqlite::open(dir_.path() / "t.db", std::span(kMigrations).first(3)));  // newer than that
}

TEST_F(SqliteTest, WritesNeverCheckpointAndACheckpointLetsTheWalStartOver) {
    auto opened = Sqlite::open(dir_.path() / "t.db", std::span(kMigrations).first(1), Checkpoints::manual);
    ASSERT_TRUE(opened) << opened.error().message;
    auto& db = **opened;
    const auto dbFile = dir_.path() / "t.db";
    const auto walFile = dir_.path() / "t.db-wal";
    auto commits = [&](int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(db.write([&](SqliteConnection& c) { return insert(c, i); }));
    };
    const auto dbBefore = std::filesystem::file_size(dbFile);
    const int many = Sqlite::kCheckpointPages * 5 / 2;  // each commit adds at least one page
    commits(many);
    // SQLite's own checkpoint would have copied pages into the file and started the WAL over
    // inside one of these writes.
    EXPECT_EQ(std::filesystem::file_size(dbFile), dbBefore);
    const auto walFull = std::filesystem::file_size(walFile);
    // A WAL frame holds a whole page plus a header, so one 4096-byte page per commit is a lower
    // bound.
    EXPECT_GE(walFull, static_cast<std::uintmax_t>(many) * 4096);

    ASSERT_TRUE(db.checkpoint());
    EXPECT_GT(std::filesystem::file_size(dbFile), dbBefore);
    commits(many);
    // The second batch is as large as the first; without a restart the file would be about twice
    // walFull.
    EXPECT_LE(std::filesystem::file_size(walFile), walFull) << "the WAL started over instead of growing";
    EXPECT_EQ(db.read(count).valueOr(-1), 2 * many);
}

TEST_F(SqliteTest, ATransactionRollsBackUnlessCommitted) {
    auto db = open(std::span(kMigrations).first(1));
    // The uncommitted round comes first: its row must be gone, so only the second round's row is
    // counted at the end.
    for (bool commit : {false, true}) {
        auto done = db->write([&](SqliteConnection& c) -> base::Result<void> {
            auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
            if (!tx) return tx.error();
            if (auto r = insert(c, 7); !r) return r;
            if (commit) return tx->commit();
            // Returning success without a commit leaves the rollback to the end of tx, so write()
            // succeeds in both rounds.
            return {};
        });
        ASSERT_TRUE(done) << done.error().message;
    }
    EXPECT_EQ(db->read(count).valueOr(-1), 1);
}

TEST_F(SqliteTest, AReadNeitherWaitsForNorSeesAWriteInProgress) {
    auto db = open(std::span(kMigrations).first(2));
    auto seen = db->write([&](SqliteConnection& c) -> base::Result<std::int64_t> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        if (auto r = insert(c, 8); !r) return r.error();
        // The read runs inside the write callback on the same thread, so if it waited for the
        // write to end, the test would hang. It must count the one committed row, not the 8 just
        // inserted.
        auto during = db->read(count);  // another connection, while this write holds the file's lock
        if (auto r = tx->commit(); !r) return r.error();
        return during;
    });
    ASSERT_TRUE(seen) << seen.error().message;
    EXPECT_EQ(*seen, 1);
    EXPECT_EQ(db->read(count).valueOr(-1), 2);
}

TEST_F(SqliteTest, AStatementAskedForWhileLentOutIsAFreshOne) {
    auto db = open(kMigrations);
    auto pairs = db->read([](SqliteConnection& c) -> base::Result<std::vector<std::int64_t>> {
        std::vector<std::int64_t> out;
        auto outer = c.statement("SELECT v FROM t ORDER BY v");
        if (!outer) return outer.error();
        while (outer->next()) {
            // The text is the same as the outer statement's. If both shared one prepared
            // statement, stepping the inner loop would move the outer one too.
            auto inner = c.statement("SELECT v FROM t ORDER BY v");
            if (!inner) return inner.error();
            while (inner->next()) out.push_back(outer->integer(0) * 10 + inner->integer(0));
        }
        // The loop also ends when next() fails, so the status tells an error from the end of the
        // rows.
        if (auto s = outer->status(); !s) return s.error();
        return out;
    });
    ASSERT_TRUE(pairs) << pairs.error().message;
    // Rows 1 and 2 pair as outer * 10 + inner, so outer 2 with inner 1 gives 21.
    EXPECT_EQ(*pairs, (std::vector<std::int64_t>{11, 12, 21, 22}));
    // A statement that cannot be prepared is an error, not a crash; the connection goes on.
    auto bad = db->read([](SqliteConnection& c) -> base::Result<void> {
        auto st = c.statement("SELECT nothing FROM nowhere");
        if (!st) return st.error();
        return st->run();
    });
    EXPECT_FALSE(bad);
    EXPECT_EQ(db->read(count).valueOr(-1), 2);
}

}  // namespace
}  // namespace server::storage
