/*
 * Runs SQLite in WAL mode with one writer connection, pooled readers and a separate checkpoint
 * connection. SQL goes through a connection's statement(), which lends a SqliteStatement; its
 * destructor gives the statement back to the cache. Each commit on the writer calls afterCommit,
 * which wakes the checkpoint thread once the WAL is long enough, and checkpoint() then sets the
 * length for the next wake. Locks are taken in the order checkpointMutex_, writeMutex_, dueMutex_,
 * and a thread holding a later one must not wait for an earlier one.
 */
#include "server/storage/sqlite.h"

#include <sqlite3.h>

#include <pthread.h>

#include <algorithm>
#include <cassert>

namespace server::storage {
namespace {

// How long SQLite keeps retrying a locked file before a call fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// The message is the one of the connection's latest call, so this must run before anything else
// uses db.
base::Error sqliteError(sqlite3* db, const std::string& what) { return {what + ": " + sqlite3_errmsg(db)}; }

}  // namespace

// --- SqliteStatement ---

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, bool* busy) : db_(db), stmt_(stmt), busy_(busy) {
    if (busy_) *busy_ = true;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), busy_(other.busy_), rc_(other.rc_), error_(std::move(other.error_)) {
    // The moved-from statement has nothing left to end, so its destructor returns at once and the
    // loan ends only once.
    other.stmt_ = nullptr;
    other.busy_ = nullptr;
}

SqliteStatement::~SqliteStatement() {
    if (!stmt_) return;
    if (busy_) {
        // Reset returns the error of the last step again; it is ignored because fail() has already
        // recorded it.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        *busy_ = false;
    } else {
        sqlite3_finalize(stmt_);
    }
}

void SqliteStatement::fail(int rc) {
    if (rc_ != 0) return;  // the first failure is the one to tell
    rc_ = rc;
    // Copied at once, since SQLite overwrites its message at the next call on this connection.
    error_ = sqlite3_errmsg(db_);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's buffer may be gone by the
    // time the statement is stepped.
    const int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

bool SqliteStatement::next() {
    // A failed bind stops the statement before it runs, so it never runs with a parameter missing.
    // Callers should stop at the first false: stepping a finished statement again would start it
    // over.
    if (rc_ != 0) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(rc);
    return false;
}

base::Result<void> SqliteStatement::run() {
    // Rows, if any come, are dropped; the loop ends when the statement is done or has failed, and
    // status() tells which.
    while (next()) {
    }
    return status();
}

base::Result<void> SqliteStatement::status() const {
    if (rc_ != 0) return base::Error{error_};
    return {};
}

// Columns are read only after next() gave a row.
std::string SqliteStatement::text(int column) const {
    // The text is fetched before its length because fetching can convert the value and change its
    // size. SQL NULL comes back as an empty string, so a caller cannot tell the two apart here.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

// SQL NULL reads as 0.
std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// --- SqliteConnection ---

SqliteConnection::SqliteConnection(Key, sqlite3* db) : db_(db) {}

// The statements go first: sqlite3_close refuses to close a connection that still has unfinalized
// ones. Uncached statements are finalized by their own destructors and must be gone by now too.
SqliteConnection::~SqliteConnection() {
    for (auto& [sql, cached] : statements_) {
        assert(!cached.busy);  // a lent statement outlives the connection
        sqlite3_finalize(cached.stmt);
    }
    sqlite3_close(db_);
}

base::Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const std::filesystem::path& file,
                                                                        Access access) {
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so keeping it to one
    // thread at a time is up to the callers: writeMutex_, checkpointMutex_ and the reader leases
    // do that.
    const int flags = (access == Access::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and must be closed
        // after that is copied. raw is null only when SQLite could not allocate one, and closing
        // null does nothing.
        base::Error error{"cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))};
        sqlite3_close(raw);
        return error;
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    return std::make_unique<SqliteConnection>(Key{}, raw);
}

// There are three cases: a cached, idle statement is lent again; an unknown text is prepared and
// cached; a text whose cached statement is in use, as when a loop over its rows asks for it again,
// gets an extra one that is finalized after use.
base::Result<SqliteStatement> SqliteConnection::statement(std::string_view sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end() && !it->second.busy) return SqliteStatement(db_, it->second.stmt, &it->second.busy);
    const bool keep = it == statements_.end();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return sqliteError(db_, "cannot prepare a statement");
    }
    if (!keep) return SqliteStatement(db_, stmt, nullptr);
    auto [slot, inserted] = statements_.emplace(std::string(sql), Cached{stmt, false});
    // The flag's address stays good while the loan lasts: an unordered_map does not move its
    // elements when it grows, and entries are not erased.
    return SqliteStatement(db_, stmt, &slot->second.busy);
}

base::Result<void> SqliteConnection::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is SQLite's allocation, so it is copied into the error before being freed.
        base::Error error{message ? message : sqlite3_errmsg(db_)};
        sqlite3_free(message);
        return error;
    }
    return {};
}

std::int64_t SqliteConnection::changes() const { return sqlite3_changes64(db_); }

// --- SqliteTransaction ---

base::Result<SqliteTransaction> SqliteTransaction::begin(SqliteConnection& connection, Kind kind) {
    // A plain BEGIN takes no lock and no snapshot yet; the snapshot is fixed by the first read
    // that follows.
    if (auto r = connection.exec(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN"); !r)
        return base::Error{"cannot begin a transaction: " + r.error().message};
    return SqliteTransaction(connection);
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
}

SqliteTransaction::~SqliteTransaction() {
    // The result is dropped because SQLite may have rolled back by itself after a serious error,
    // and ROLLBACK then fails with nothing left to undo.
    if (connection_) (void)connection_->exec("ROLLBACK");
}

base::Result<void> SqliteTransaction::commit() {
    assert(connection_);
    SqliteConnection* c = connection_;
    if (auto r = c->exec("COMMIT"); !r) return base::Error{"cannot commit: " + r.error().message};  // rolled back by ~
    connection_ = nullptr;
    return {};
}

// --- Sqlite ---

Sqlite::Sqlite(Key, std::filesystem::path file, std::unique_ptr<SqliteConnection> writer)
    : file_(std::move(file)), writer_(std::move(writer)) {}

// The flag is set under dueMutex_, so the thread cannot miss it between testing its condition and
// going to sleep. A checkpoint already running is waited for. There is no thread to join with
// manual checkpoints.
Sqlite::~Sqlite() {
    if (checkpointThread_.joinable()) {
        {
            std::lock_guard lock(dueMutex_);
            stopping_ = true;
        }
        dueChanged_.notify_all();
        checkpointThread_.join();
    }
}

int Sqlite::afterCommit(void* self, sqlite3*, const char*, int walPages) {
    auto* db = static_cast<Sqlite*>(self);
    // Relaxed order is enough, as the number is only a hint: an old value makes the wake come a
    // commit early or late.
    if (walPages < db->nextCheckpointAt_.load(std::memory_order_relaxed)) return SQLITE_OK;
    {
        std::lock_guard lock(db->dueMutex_);
        db->due_ = true;
    }
    db->dueChanged_.notify_one();
    return SQLITE_OK;
}

void Sqlite::runCheckpointer() {
    pthread_setname_np(pthread_self(), "sqlite-ckpt");  // for operators reading top or perf
    std::unique_lock lock(dueMutex_);
    for (;;) {
        dueChanged_.wait(lock, [this] { return due_ || stopping_; });
        if (stopping_) return;
        due_ = false;
        // The lock must be free during the checkpoint. checkpoint() may wait for writeMutex_,
        // whose holder can be in afterCommit waiting for dueMutex_, and neither would get on. A
        // commit in the meantime sets due_ again, so the next wait returns at once.
        lock.unlock();
        (void)checkpoint();  // a failed one is tried again at a later commit
        lock.lock();
    }
}

// Must not be called from a function given to write(): past the bound it locks writeMutex_ itself,
// and that thread would wait for its own lock.
base::Result<void> Sqlite::checkpoint() {
    std::lock_guard lock(checkpointMutex_);
    sqlite3* db = checkpointer_->db_;
    int walPages = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &walPages, &copied);
    // A passive pass returns SQLITE_OK even when it could not copy everything. With 4100 pages in
    // the WAL and 3900 copied, the second pass has about 200 left to do; with 1200 and 900 the WAL
    // is under the bound of 4000 and writes are not held up.
    if (rc == SQLITE_OK && copied < walPages && walPages >= kWalBoundPages) {
        // The WAL starts over only at a write that finds all of it copied, and writes that never
        // pause keep ahead of this thread. Past the bound, writes wait while the few pages copied
        // since the pass above follow: rarely, and never the whole WAL.
        std::lock_guard writes(writeMutex_);
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &walPages, &copied);
    }
    // Wake again once a few hundred pages more came; at the threshold again after the WAL starts over.
    nextCheckpointAt_.store(rc == SQLITE_OK && copied == walPages ? kCheckpointPages
                                                                    : std::max(kCheckpointPages, walPages + kCheckpointPages / 4),
                            std::memory_order_relaxed);
    // SQLITE_BUSY only means that something else held the file's checkpoint lock, so it is not
    // reported as a failure.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) return sqliteError(db, "cannot checkpoint");
    return {};
}

Sqlite::ReaderLease::~ReaderLease() {
    // A lease that was moved from holds no connection and has nothing to return.
    if (!connection) return;
    std::lock_guard lock(owner->readersMutex_);
    // When the pool is full the connection stays in the lease and is closed after this body, when
    // the lock has already been released.
    if (owner->idleReaders_.size() < kIdleReaders) owner->idleReaders_.push_back(std::move(connection));
}

base::Result<Sqlite::ReaderLease> Sqlite::lendReader() {
    {
        std::lock_guard lock(readersMutex_);
        if (!idleReaders_.empty()) {
            ReaderLease lease(this, std::move(idleReaders_.back()));
            idleReaders_.pop_back();
            return lease;
        }
    }
    // Opened outside the lock, so a slow open does not hold up threads that find an idle reader.
    // The number of open readers has no limit here; kIdleReaders limits only how many are kept.
    auto opened = SqliteConnection::open(file_, SqliteConnection::Access::readOnly);
    if (!opened) return opened.error();
    return ReaderLease(this, std::move(opened).value());
}

base::Result<std::unique_ptr<Sqlite>> Sqlite::open(const std::filesystem::path& file,
                                                   std::span<const char* const> migrations, Checkpoints checkpoints) {
    // The writer comes first because it creates the file and switches it to WAL mode, which the
    // file itself remembers for the connections opened later.
    auto writer = SqliteConnection::open(file, SqliteConnection::Access::readWrite);
    if (!writer) return writer.error();
    // A WAL file that a long read let grow is cut back to this when it starts over.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON",
                               "PRAGMA journal_size_limit=16777216"})
        if (auto r = (*writer)->exec(pragma); !r)
            return base::Error{"cannot set up " + file.string() + ": " + r.error().message};
    auto checkpointer = SqliteConnection::open(file, SqliteConnection::Access::readWrite);
    if (!checkpointer) return checkpointer.error();
    // Unlike the journal mode, synchronous belongs to one connection and has to be set again here.
    if (auto r = (*checkpointer)->exec("PRAGMA synchronous=NORMAL"); !r)
        return base::Error{"cannot set up " + file.string() + ": " + r.error().message};
    auto db = std::make_unique<Sqlite>(Key{}, file, std::move(writer).value());
    // The hook replaces SQLite's automatic checkpoint on the writer.
    sqlite3_wal_hook(db->writer_->db_, &Sqlite::afterCommit, db.get());
    // Must be in place before the thread starts, as checkpoint() uses it without testing for null.
    db->checkpointer_ = std::move(checkpointer).value();
    if (checkpoints == Checkpoints::background) db->checkpointThread_ = std::thread([raw = db.get()] { raw->runCheckpointer(); });
    auto version = db->schemaVersion();
    if (!version) return version.error();
    const int newest = static_cast<int>(migrations.size());
    if (*version > newest)
        return base::Error{"database schema version " + std::to_string(*version) + " is newer than this server knows (" +
                           std::to_string(newest) + ")"};
    // A file at version 1 with three migrations runs migrations[1] and migrations[2] and is
    // stamped 2, then 3. If the last one fails, the file stays at 2 and the next open resumes
    // there.
    for (int v = *version; v < newest; ++v) {
        auto migrated = db->write([&](SqliteConnection& c) -> base::Result<void> {
            auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
            if (!tx) return tx.error();
            if (auto r = c.exec(migrations[static_cast<std::size_t>(v)]); !r) return r;
            // The version is a number of ours, not outside input.
            const std::string stamp = "PRAGMA user_version=" + std::to_string(v + 1);
            // The stamp is part of the same transaction as the schema change, so a crash leaves
            // both or neither and no migration is applied twice.
            if (auto r = c.exec(stamp.c_str()); !r) return r;
            return tx->commit();
        });
        if (!migrated)
            return base::Error{"migration to schema version " + std::to_string(v + 1) +
                               " failed: " + migrated.error().message};
    }
    return db;
}

base::Result<int> Sqlite::schemaVersion() {
    // Goes through the writer, so it waits for a running write and must not be called from inside
    // one.
    return write([](SqliteConnection& c) -> base::Result<int> {
        auto st = c.statement("PRAGMA user_version");
        if (!st) return st.error();
        if (!st->next()) {
            if (auto s = st->status(); !s) return base::Error{"cannot read the schema version: " + s.error().message};
            return base::Error{"cannot read the schema version"};
        }
        return static_cast<int>(st->integer(0));
    });
}

}  // namespace server::storage
