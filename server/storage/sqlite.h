#pragma once
// The server's one way into SQLite, for the backend's game records and the cloud store alike: a
// database file in WAL mode with one writer connection and a small pool of read connections,
// statements prepared once per connection and kept, the schema brought up to date by numbered
// migrations, and a scoped transaction that rolls back unless it is committed.
//
// Threads: an Sqlite may be used from any number of threads at once. write() runs its function on
// the writer connection under the write lock, so writes take turns (SQLite has one writer at a
// time anyway). read() lends its function a read connection of its own, so reads run side by side
// and never wait for a write: each sees the last commit made before it began. The connection, and
// every statement and transaction made on it, belong to the function it was lent to and must not
// outlive that call.
// Failures come back as base::Result holding SQLite's one-line message; nothing throws. SQL texts
// are fixed in code; every outside value is bound as a parameter.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server::storage {

class SqliteConnection;

// A statement lent by a connection's cache. When the loan ends the statement is reset and its
// bindings cleared, so that no half-read statement keeps a read snapshot open.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are 1-based, as in SQLite; text is copied. A failed bind fails the next step.
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, std::int64_t value);
    // Steps once: true when a row is there to read; false when the statement is done or failed,
    // which status() tells apart.
    bool next();
    // Steps to the end (for statements that return no rows).
    base::Result<void> run();
    // The failure of the last bind or step, if any.
    base::Result<void> status() const;

    // Columns of the current row (0-based).
    std::string text(int column) const;
    std::int64_t integer(int column) const;

private:
    friend class SqliteConnection;
    // busy: the cache's in-use flag to clear when the loan ends; null for a statement of its own,
    // which is finalized instead.
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, bool* busy);
    void fail(int rc);

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    bool* busy_;
    int rc_ = 0;
    std::string error_;
};

// One connection with its statement cache. Made by Sqlite only, and used by one thread at a time.
class SqliteConnection {
public:
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // The statement for this SQL text, prepared on first use and kept. Asking for a text whose
    // statement is still lent out gives a fresh statement of its own.
    base::Result<SqliteStatement> statement(std::string_view sql);
    // Runs fixed SQL without parameters (pragmas, schema, transaction control).
    base::Result<void> exec(const char* sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;

    enum class Access { readWrite, readOnly };
    static base::Result<std::unique_ptr<SqliteConnection>> open(const std::filesystem::path& file, Access access);
    class Key {
        friend class SqliteConnection;
        Key() = default;
    };
    SqliteConnection(Key, sqlite3* db);

private:
    friend class Sqlite;  // sets up the writer's checkpoints
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    struct Hash : std::hash<std::string_view> {
        using is_transparent = void;
    };
    sqlite3* db_;  // owned; closed after the cached statements are finalized
    std::unordered_map<std::string, Cached, Hash, std::equal_to<>> statements_;
};

// BEGIN on creation; ROLLBACK when it goes unless commit() succeeded. A read transaction sees one
// snapshot for all its statements; a write transaction takes the write lock of the file at once
// (BEGIN IMMEDIATE), so it cannot fail later for want of it. Statements used in a transaction
// should end (go out of scope) before commit().
class SqliteTransaction {
public:
    enum class Kind { read, write };
    static base::Result<SqliteTransaction> begin(SqliteConnection& connection, Kind kind);
    SqliteTransaction(SqliteTransaction&& other) noexcept;
    SqliteTransaction& operator=(SqliteTransaction&&) = delete;
    ~SqliteTransaction();

    base::Result<void> commit();

private:
    explicit SqliteTransaction(SqliteConnection& connection) : connection_(&connection) {}
    SqliteConnection* connection_;  // null once committed, rolled back or moved from
};

// Who moves the WAL's pages into the database file. Never the writer: a checkpoint syncs the file
// to disk, and inside a write it would hold up that request by milliseconds.
enum class Checkpoints {
    background,  // a thread of the Sqlite's own, woken when the WAL reaches kCheckpointPages
    manual,      // only checkpoint() (tests)
};

class Sqlite {
public:
    // Opens or creates the file in WAL mode and applies the migrations it lacks: migrations[i]
    // moves the schema from version i to i + 1 (kept in PRAGMA user_version), each in a
    // transaction of its own. A file whose version is newer than migrations.size() is refused, as
    // is one that is not a database.
    static base::Result<std::unique_ptr<Sqlite>> open(const std::filesystem::path& file,
                                                      std::span<const char* const> migrations,
                                                      Checkpoints checkpoints = Checkpoints::background);
    ~Sqlite();
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    base::Result<int> schemaVersion();

    // Copies the WAL's committed pages into the database file from a connection of its own, beside
    // reads and writes (a passive checkpoint); once all are copied the next write starts the WAL
    // over. When writes kept ahead of it and the WAL has grown past kWalBoundPages, it copies the
    // rest while holding writes, so the WAL stays bounded. Any thread.
    base::Result<void> checkpoint();
    static constexpr int kCheckpointPages = 1000;  // SQLite's own automatic threshold
    static constexpr int kWalBoundPages = 4 * kCheckpointPages;

    // fn(SqliteConnection&) with the writer connection, under the write lock. fn returns a
    // base::Result of some kind.
    template <class F>
    auto write(F&& fn) -> std::invoke_result_t<F, SqliteConnection&> {
        std::lock_guard lock(writeMutex_);
        return fn(*writer_);
    }
    // fn(SqliteConnection&) with a read-only connection lent from the pool. fn returns a
    // base::Result of some kind; when no connection can be opened, that is its error.
    template <class F>
    auto read(F&& fn) -> std::invoke_result_t<F, SqliteConnection&> {
        auto lease = lendReader();
        if (!lease) return lease.error();
        return fn(*lease->connection);
    }

    class Key {
        friend class Sqlite;
        Key() = default;
    };
    Sqlite(Key, std::filesystem::path file, std::unique_ptr<SqliteConnection> writer);

private:
    // Called by SQLite on the writer's thread after each commit with the WAL's size in pages.
    static int afterCommit(void* self, sqlite3* db, const char* schema, int walPages);
    void runCheckpointer();

    // A read connection out of the pool; it goes back (or is closed, when the pool is full) when
    // the lease ends.
    struct ReaderLease {
        Sqlite* owner;
        std::unique_ptr<SqliteConnection> connection;
        ReaderLease(Sqlite* o, std::unique_ptr<SqliteConnection> c) : owner(o), connection(std::move(c)) {}
        ReaderLease(ReaderLease&& other) noexcept = default;
        ReaderLease& operator=(ReaderLease&&) = delete;
        ~ReaderLease();
    };
    base::Result<ReaderLease> lendReader();

    static constexpr std::size_t kIdleReaders = 8;  // about one per server thread

    std::filesystem::path file_;
    std::mutex writeMutex_;
    std::unique_ptr<SqliteConnection> writer_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idleReaders_;

    std::mutex checkpointMutex_;  // one checkpoint at a time; guards the connection below
    std::unique_ptr<SqliteConnection> checkpointer_;
    std::atomic<int> nextCheckpointAt_{kCheckpointPages};  // WAL pages at which a commit wakes the thread
    std::mutex dueMutex_;  // guards due_ and stopping_
    std::condition_variable dueChanged_;
    bool due_ = false;
    bool stopping_ = false;
    std::thread checkpointThread_;  // joined first by ~Sqlite; none with Checkpoints::manual
};

}  // namespace server::storage
