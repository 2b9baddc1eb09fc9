/*
 * Wraps one SQLite connection and keeps its prepared statements in a map keyed by SQL text.
 * statement() lends a cached statement, the caller binds, steps and reads columns, and the end of
 * the borrow resets it for the next use. Two live borrows of the same SQL share one statement, so
 * they must not overlap.
 */
#include "server/cloud/sqlite_db.h"


namespace server::cloud {

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::bind(int index, std::string_view text) {
    if (!stmt_) return;
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
}

int SqliteStatement::step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

void SqliteStatement::reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

// Columns are read only after step() gave SQLITE_ROW, which an empty statement never does.
std::string SqliteStatement::columnText(int index) const {
    // The text is fetched before the size, because fetching may convert the value and the size
    // must be that of the converted text. SQL NULL comes back as an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const int size = sqlite3_column_bytes(stmt_, index);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

std::int64_t SqliteStatement::columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }

std::unique_ptr<SqliteDb> SqliteDb::open(const std::filesystem::path& file, std::string& error) {
    sqlite3* raw = nullptr;
    // NOMUTEX leaves out SQLite's own lock on the connection, so the owner's mutex is what keeps
    // threads apart.
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        // SQLite usually hands out a connection even when opening fails, and it must be closed
        // after its message is read.
        sqlite3_close(raw);
        return nullptr;
    }
    auto db = std::make_unique<SqliteDb>(OpenKey{}, raw);
    sqlite3_busy_timeout(raw, 5000);
    if (!db->exec("PRAGMA journal_mode=WAL") || !db->exec("PRAGMA synchronous=NORMAL") ||
        !db->exec("PRAGMA foreign_keys=ON")) {
        error = "cannot configure " + file.string() + ": " + db->errorMessage();
        return nullptr;
    }
    return db;
}

SqliteDb::~SqliteDb() {
    statements_.clear();  // statements are finalised before the connection closes
    sqlite3_close(db_);
}

StatementRef SqliteDb::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return StatementRef(it->second.get());
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return StatementRef(std::make_unique<SqliteStatement>(nullptr));
    }
    auto owned = std::make_unique<SqliteStatement>(stmt);
    SqliteStatement* result = owned.get();
    // The map owns the statement through a pointer, so the borrowed address stays valid while more
    // entries are added.
    statements_.emplace(sql, std::move(owned));
    return StatementRef(result);
}

bool SqliteDb::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::string SqliteDb::errorMessage() const { return sqlite3_errmsg(db_); }

}  // namespace server::cloud
