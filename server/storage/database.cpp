/*
 * Keeps claims, listings and counters in SQLite over one connection. open() sets up the connection
 * and runs the missing migrations before anyone else can see the object; after that the public
 * calls that use the connection lock mutex_ for their whole duration. They run their SQL through
 * Statement, which finalizes itself, and claimLocked is the shared core of the three claiming
 * calls. The lock also protects connection-wide state such as the change count and the last error
 * message, which must be read before another statement runs.
 */
#include "server/storage/database.h"

#include <sqlite3.h>

#include <cassert>
#include <chrono>

namespace server::storage {
namespace {

// Each entry moves the schema from version (index) to version (index + 1). Never edit an entry
// that has shipped; append a new one.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE claims(name TEXT PRIMARY KEY, owner TEXT NOT NULL COLLATE NOCASE,"
    " claimed_at INTEGER NOT NULL);"
    "CREATE TABLE listings(name TEXT PRIMARY KEY REFERENCES claims(name) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL);"
    "CREATE INDEX listings_by_seq ON listings(seq);"
    "CREATE TABLE counters(name TEXT PRIMARY KEY, plays INTEGER NOT NULL DEFAULT 0,"
    " likes INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE uploads(name TEXT PRIMARY KEY, owner TEXT NOT NULL COLLATE NOCASE,"
    " stored_at INTEGER NOT NULL);",
};

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// A prepared statement that is finalized when it goes out of scope.
class Database::Statement {
public:
    // A failed prepare leaves stmt_ null, so callers check ok() before stepping. The destructor
    // needs no such check, since finalizing null does nothing.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    bool bind(int index, const std::string& text) {
        // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so text may
        // go away before step().
        return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    bool bind(int index, std::int64_t value) { return sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK; }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(stmt_); }
    // Copies the value, because SQLite's pointer is only good until the next step or finalize. SQL
    // NULL becomes an empty string. The byte count is asked after the text call, so it is the
    // length of the UTF-8 form.
    std::string text(int column) {
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
    // The message of the connection's latest failure, not of this statement alone: read it before
    // running anything else, even a ROLLBACK.
    std::string error() const { return sqlite3_errmsg(db_); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

Database::Database(Key, sqlite3* db) : db_(db) {}

// sqlite3_close refuses while statements are still open; this works because each Statement lives
// only inside one call.
Database::~Database() { sqlite3_close(db_); }

int Database::newestSchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

std::unique_ptr<Database> Database::open(const std::filesystem::path& file, std::string& error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. It carries the detailed message
        // and must still be closed; it is null only when no handle could be allocated, and then
        // the code's generic text is used.
        error = std::string("cannot open database: ") + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        sqlite3_close(raw);
        return nullptr;
    }
    // From here db owns the handle, so the early returns below close it.
    auto db = std::make_unique<Database>(Key{}, raw);
    // Waits up to 5 seconds for a lock held by another connection before giving up with a busy
    // error.
    sqlite3_busy_timeout(raw, 5000);
    // Foreign keys are a per-connection setting and cannot be switched inside a transaction, so
    // this comes on each open and before the migrations. With WAL, synchronous=NORMAL keeps the
    // database consistent after a power cut, though the latest commits may be lost.
    if (!db->exec("PRAGMA journal_mode=WAL;", error) || !db->exec("PRAGMA synchronous=NORMAL;", error) ||
        !db->exec("PRAGMA foreign_keys=ON;", error))
        return nullptr;
    // A freshly created file reports version 0, so all migrations run on it.
    int version = db->schemaVersion();
    if (version < 0) {
        error = "cannot read the schema version";
        return nullptr;
    }
    if (version > newestSchemaVersion()) {
        error = "database schema version " + std::to_string(version) + " is newer than this server knows";
        return nullptr;
    }
    // Each step commits its tables together with the new user_version, so a failed step leaves the
    // previous version intact and the next open resumes there. A file at version 0 runs
    // kMigrations[0] and is marked 1.
    for (; version < newestSchemaVersion(); ++version) {
        const std::string script = std::string("BEGIN IMMEDIATE;") + kMigrations[version] +
                                   "PRAGMA user_version=" + std::to_string(version + 1) + ";COMMIT;";
        if (!db->exec(script.c_str(), error)) {
            // The rollback gets its own string so that it cannot overwrite the reason the
            // migration failed.
            std::string ignored;
            db->exec("ROLLBACK;", ignored);
            error = "migration to schema version " + std::to_string(version + 1) + " failed: " + error;
            return nullptr;
        }
    }
    return db;
}

// Takes no lock: the caller holds mutex_, or is open() with the object still to itself. The
// message is allocated by SQLite and has to be freed with sqlite3_free.
bool Database::exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : "database error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

int Database::schemaVersion() {
    std::lock_guard lock(mutex_);
    Statement s(db_, "PRAGMA user_version;");
    if (!s.ok() || s.step() != SQLITE_ROW) return -1;
    return static_cast<int>(s.integer(0));
}

// Tries to insert the name and looks up the owner only if it was already there. The caller must
// hold mutex_, which is not recursive. The table name is pasted into the SQL, so it must be a
// fixed literal and never outside input; name and e-mail are bound.
ClaimResult Database::claimLocked(const char* table, const std::string& name, const std::string& email,
                                  std::string& error) {
    const std::string insertSql = std::string("INSERT INTO ") + table +
                                  (std::string(table) == "claims" ? "(name, owner, claimed_at)" : "(name, owner, stored_at)") +
                                  " VALUES(?1, ?2, ?3) ON CONFLICT(name) DO NOTHING;";
    Statement insert(db_, insertSql.c_str());
    if (!insert.ok() || !insert.bind(1, name) || !insert.bind(2, email) || !insert.bind(3, nowSeconds())) {
        error = insert.error();
        return ClaimResult::failed;
    }
    if (insert.step() != SQLITE_DONE) {
        error = insert.error();
        return ClaimResult::failed;
    }
    // The insert changes 1 row when the name was free and 0 when ON CONFLICT skipped it.
    const bool inserted = sqlite3_changes(db_) > 0;
    if (inserted) return ClaimResult::claimed;
    const std::string selectSql = std::string("SELECT owner FROM ") + table + " WHERE name = ?1;";
    Statement select(db_, selectSql.c_str());
    if (!select.ok() || !select.bind(1, name) || select.step() != SQLITE_ROW) {
        error = select.error();
        return ClaimResult::failed;
    }
    return equalsIgnoringAsciiCase(select.text(0), email) ? ClaimResult::owned : ClaimResult::takenByOther;
}

ClaimResult Database::claimGame(const std::string& name, const std::string& email, std::string& error) {
    std::lock_guard lock(mutex_);
    return claimLocked("claims", name, email, error);
}

ClaimResult Database::claimUpload(const std::string& fileName, const std::string& email, std::string& error) {
    std::lock_guard lock(mutex_);
    // Uploads have their own table, so a file name and a game name that are equal do not collide.
    return claimLocked("uploads", fileName, email, error);
}

// Claim and listing share one transaction, so a failure cannot leave a new claim without its
// listing. Calling claimGame here would deadlock on mutex_, hence claimLocked.
ClaimResult Database::publishGame(const std::string& name, const std::string& email, std::string& error) {
    std::lock_guard lock(mutex_);
    if (!exec("BEGIN IMMEDIATE;", error)) return ClaimResult::failed;
    const ClaimResult claim = claimLocked("claims", name, email, error);
    if (claim == ClaimResult::claimed || claim == ClaimResult::owned) {
        // The new seq is one above the highest, or 1 in an empty table. With Harbour at 1 and Reef
        // at 2, publishing Harbour again moves it to 3, and it is listed before Reef.
        Statement list(db_,
                       "INSERT INTO listings(name, seq) VALUES(?1, (SELECT COALESCE(MAX(seq), 0) + 1 FROM listings))"
                       " ON CONFLICT(name) DO UPDATE SET seq = excluded.seq;");
        if (!list.ok() || !list.bind(1, name) || list.step() != SQLITE_DONE) {
            error = list.error();
            std::string ignored;
            exec("ROLLBACK;", ignored);
            return ClaimResult::failed;
        }
    }
    // Even takenByOther, which changed nothing, must end the transaction, or the next BEGIN on
    // this connection would fail.
    if (claim == ClaimResult::failed || claim == ClaimResult::takenByOther) {
        std::string ignored;
        exec("ROLLBACK;", ignored);
        return claim;
    }
    // A COMMIT that fails, for instance because the database is busy, can leave the transaction
    // open, so it is rolled back.
    if (!exec("COMMIT;", error)) {
        std::string ignored;
        exec("ROLLBACK;", ignored);
        return ClaimResult::failed;
    }
    return claim;
}

std::optional<std::vector<GameEntry>> Database::listGames(const std::optional<std::string>& owner,
                                                           std::string& error) {
    std::lock_guard lock(mutex_);
    // The owner column is declared NOCASE, so this comparison ignores ASCII case like the claim
    // check does.
    Statement s(db_, owner ? "SELECT l.name, c.owner FROM listings l JOIN claims c ON c.name = l.name"
                             " WHERE c.owner = ?1 ORDER BY l.seq DESC;"
                           : "SELECT l.name, c.owner FROM listings l JOIN claims c ON c.name = l.name"
                             " ORDER BY l.seq DESC;");
    // Only the query with an owner has a ?1 to bind.
    if (!s.ok() || (owner && !s.bind(1, *owner))) {
        error = s.error();
        return std::nullopt;
    }
    std::vector<GameEntry> games;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) games.push_back({s.text(0), s.text(1)});
    // The loop also ends on an error; the rows read so far are then dropped rather than passed off
    // as the full list.
    if (rc != SQLITE_DONE) {
        error = s.error();
        return std::nullopt;
    }
    return games;
}

// sql must take the name as ?1. The counters table has no foreign key, so a name that was never
// claimed can be counted too.
bool Database::increment(const char* sql, const std::string& name, std::string& error) {
    std::lock_guard lock(mutex_);
    Statement s(db_, sql);
    if (!s.ok() || !s.bind(1, name) || s.step() != SQLITE_DONE) {
        error = s.error();
        return false;
    }
    return true;
}

bool Database::addPlay(const std::string& name, std::string& error) {
    // The first play creates the row with plays 1 and likes 0 by default; later ones add 1 in
    // place, with no separate read that could lose an update.
    return increment("INSERT INTO counters(name, plays) VALUES(?1, 1)"
                     " ON CONFLICT(name) DO UPDATE SET plays = plays + 1;",
                     name, error);
}

bool Database::addLike(const std::string& name, std::string& error) {
    return increment("INSERT INTO counters(name, likes) VALUES(?1, 1)"
                     " ON CONFLICT(name) DO UPDATE SET likes = likes + 1;",
                     name, error);
}

std::optional<Counts> Database::counts(const std::string& name, std::string& error) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT plays, likes FROM counters WHERE name = ?1;");
    if (!s.ok() || !s.bind(1, name)) {
        error = s.error();
        return std::nullopt;
    }
    const int rc = s.step();
    // No row means nothing was counted yet, so the answer is zero for both and not an error.
    if (rc == SQLITE_DONE) return Counts{};
    if (rc != SQLITE_ROW) {
        error = s.error();
        return std::nullopt;
    }
    return Counts{s.integer(0), s.integer(1)};
}

}  // namespace server::storage
