#pragma once
// A small RAII layer over one SQLite connection: prepared statements only, cached per SQL text.
//
// Threads: a SqliteDb is not thread-safe by itself. Its owner serialises every use (prepare, step,
// transactions) with the mutex it exposes; the cloud service holds that mutex for each short
// metadata step and never while it reads or writes object bytes.
// Failures: open() returns nullptr and sets the error text; statement steps report SQLite codes and
// errorMessage() gives the connection's last message. Nothing throws.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace server::cloud {

class SqliteStatement {
public:
    explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}  // owns stmt; nullptr: empty
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are 1-based, as in SQLite. Text is copied (SQLITE_TRANSIENT).
    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Resets the statement and clears its bindings, ready for the next use.
    void reset();

    std::string columnText(int index) const;
    std::int64_t columnInt(int index) const;

private:
    sqlite3_stmt* stmt_;
};

// A borrowed cached statement that is reset when the borrow ends, so no finished or half-read
// statement keeps a read snapshot open. When the SQL could not be prepared (a damaged database
// file, say) it holds an empty statement whose step() reports SQLITE_MISUSE, so callers take their
// ordinary failure path.
class StatementRef {
public:
    explicit StatementRef(SqliteStatement* st) : st_(st) {}
    explicit StatementRef(std::unique_ptr<SqliteStatement> failed) : st_(failed.get()), failed_(std::move(failed)) {}
    ~StatementRef() { st_->reset(); }
    StatementRef(const StatementRef&) = delete;
    StatementRef& operator=(const StatementRef&) = delete;
    SqliteStatement* operator->() const { return st_; }

private:
    SqliteStatement* st_;
    std::unique_ptr<SqliteStatement> failed_;
};

class SqliteDb {
public:
    // Opens (creating) the database file in WAL mode with a busy timeout. nullptr on failure.
    static std::unique_ptr<SqliteDb> open(const std::filesystem::path& file, std::string& error);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // The statement for this SQL text, prepared once and kept. If it cannot be prepared, the
    // returned statement fails every step and errorMessage() says why; it is tried again next time.
    StatementRef statement(const std::string& sql);
    // Runs fixed SQL text without parameters (schema, pragmas, BEGIN/COMMIT). True on success.
    bool exec(const char* sql);
    std::string errorMessage() const;

    std::mutex& mutex() { return mutex_; }

    struct OpenKey {  // only open() can make one
    private:
        OpenKey() = default;
        friend class SqliteDb;
    };
    SqliteDb(OpenKey, sqlite3* db) : db_(db) {}

private:
    sqlite3* db_;  // owned; closed by the destructor
    std::map<std::string, std::unique_ptr<SqliteStatement>> statements_;
    std::mutex mutex_;
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless commit() succeeded.
// The caller holds the database mutex for the transaction's whole life.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db) : db_(db), open_(db.exec("BEGIN IMMEDIATE")) {}
    ~SqliteTransaction() {
        if (open_) db_.exec("ROLLBACK");
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool began() const { return open_; }
    bool commit() {
        if (!open_) return false;
        open_ = false;
        if (db_.exec("COMMIT")) return true;
        db_.exec("ROLLBACK");
        return false;
    }

private:
    SqliteDb& db_;
    bool open_;
};

}  // namespace server::cloud
