#pragma once
// The server's one way into PostgreSQL (libpq): a pool of connections to one database, statements
// prepared once per connection and kept, the schema brought up to date by numbered migrations
// recorded in a table, and a scoped transaction that rolls back unless it is committed.
//
// Threads: a PgPool may be used from any number of threads at once. run() lends its function a
// connection of its own, waiting while all of them are lent; the connection and every result of it
// belong to that call. A connection that broke is closed when it comes back and a fresh one is
// made on the next loan, so the pool recovers by itself once the server is reachable again.
// Failures come back as base::Result: code kUnavailableStatus (records.h) when the server cannot be
// reached or the connection broke, 0 for any other failure. SQL texts are fixed in code; every
// outside value is sent as a parameter. The connection string may name a password (better:
// PGPASSWORD or ~/.pgpass); it is never logged or put in an error.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "base/result.h"

struct pg_conn;
struct pg_result;

namespace server::storage {

// The rows of one statement. Values come as text (libpq's text format).
class PgRows {
public:
    explicit PgRows(pg_result* result) : result_(result) {}
    PgRows(PgRows&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    PgRows& operator=(PgRows&&) = delete;
    ~PgRows();

    int size() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE touched.
    std::int64_t affected() const;

private:
    friend class PgConnection;
    pg_result* result_;
};

struct PgStatement {
    const char* name;  // unique per SQL text within the program
    const char* sql;   // $1, $2... for the parameters
};

// One connection with the names of the statements it has prepared. Made by PgPool only.
class PgConnection {
public:
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs the statement (prepared on this connection on first use) with text parameters.
    base::Result<PgRows> run(const PgStatement& statement, std::span<const std::string> params = {});
    // Runs fixed SQL without parameters (schema, transaction control); may hold several statements.
    base::Result<void> exec(const char* sql);
    bool broken() const;

    class Key {
        friend class PgPool;
        Key() = default;
    };
    PgConnection(Key, pg_conn* conn) : conn_(conn) {}

private:
    base::Error failure(std::string_view what) const;

    pg_conn* conn_;  // owned
    std::unordered_set<std::string> prepared_;
};

// BEGIN on creation; ROLLBACK when it goes unless commit() succeeded.
class PgTransaction {
public:
    static base::Result<PgTransaction> begin(PgConnection& connection);
    PgTransaction(PgTransaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
    PgTransaction& operator=(PgTransaction&&) = delete;
    ~PgTransaction();
    base::Result<void> commit();

private:
    explicit PgTransaction(PgConnection& connection) : connection_(&connection) {}
    PgConnection* connection_;
};

struct PgOptions {
    std::string conninfo;     // a libpq connection string or postgresql:// URI
    std::size_t poolSize = 8;  // connections at most
    // Where the tables live (made when missing); empty: the connection's own search_path. Lets
    // tests share one database, each in a schema of its own.
    std::string schema;
};

class PgPool {
public:
    // Connects once (so a wrong address fails here), makes the schema when asked and applies the
    // migrations it lacks: migrations[i] moves version i to i + 1, recorded in the table
    // "schema_version". Instances starting at once take turns (an advisory lock). A database whose
    // version is newer than migrations.size() is refused.
    static base::Result<std::unique_ptr<PgPool>> open(const PgOptions& options,
                                                      std::span<const char* const> migrations);
    ~PgPool();
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;

    // The version found before open() migrated (0 for a database that had none of the tables).
    int versionFound() const { return versionFound_; }

    // fn(PgConnection&) with a connection of its own. fn returns a base::Result of some kind;
    // when no connection can be made, that is its error.
    template <class F>
    auto run(F&& fn) -> std::invoke_result_t<F, PgConnection&> {
        auto lease = lend();
        if (!lease) return lease.error();
        return fn(*lease->connection);
    }

    class Key {
        friend class PgPool;
        Key() = default;
    };
    PgPool(Key, PgOptions options);

private:
    struct Lease {
        PgPool* owner;
        std::unique_ptr<PgConnection> connection;
        Lease(PgPool* o, std::unique_ptr<PgConnection> c) : owner(o), connection(std::move(c)) {}
        Lease(Lease&& other) noexcept : owner(other.owner), connection(std::move(other.connection)) {
            other.owner = nullptr;
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease();
    };
    base::Result<Lease> lend();
    base::Result<std::unique_ptr<PgConnection>> connect();
    base::Result<void> migrate(std::span<const char* const> migrations);

    const PgOptions options_;
    int versionFound_ = 0;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t lent_ = 0;  // connections out on loan or being made
};

}  // namespace server::storage
