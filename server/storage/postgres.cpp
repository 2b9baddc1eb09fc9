/*
 * Wraps libpq so that results, connections, transactions and loans free themselves. Opening a pool
 * migrates through the ordinary run(), so the first loan makes the first connection. A loan reuses
 * an idle connection or makes one; on it statements are prepared by name once and then executed,
 * and when the call ends the Lease puts it back or lets it close. The mutex guards the idle list
 * and the loan count, while connecting and SQL run outside it.
 */
#include "server/storage/postgres.h"

#include <libpq-fe.h>

#include <cassert>
#include <charconv>

#include "server/storage/records.h"

namespace server::storage {
namespace {

// libpq's messages end in a line break (sometimes several lines); errors here are one line.
std::string oneLine(const char* message) {
    // A null message counts as empty. Trailing breaks go and inner ones become spaces, so "a\nb\n"
    // gives "a b".
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\t') c = ' ';
    return text;
}

// Seconds to wait for a connection, so that an unreachable host fails a request instead of
// holding it.
constexpr const char* kConnectTimeout = "5";

}  // namespace

PgRows::~PgRows() {
    // Null after a move, so one result is cleared once.
    if (result_) PQclear(result_);
}

int PgRows::size() const { return PQntuples(result_); }
bool PgRows::isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
std::string PgRows::text(int row, int column) const {
    // A NULL column reads as an empty text here; isNull() tells the two apart.
    return std::string(PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column)));
}
std::int64_t PgRows::integer(int row, int column) const {
    const char* v = PQgetvalue(result_, row, column);
    const char* end = v + PQgetlength(result_, row, column);
    std::int64_t value = 0;
    // Without digits, as for NULL, from_chars leaves the value at 0.
    std::from_chars(v, end, value);
    return value;
}
std::int64_t PgRows::affected() const {
    // libpq gives the count as text, empty for commands that have none, which reads as 0.
    const char* n = PQcmdTuples(result_);
    std::int64_t value = 0;
    std::from_chars(n, n + std::char_traits<char>::length(n), value);
    return value;
}

PgConnection::~PgConnection() { PQfinish(conn_); }

bool PgConnection::broken() const { return PQstatus(conn_) != CONNECTION_OK; }

base::Error PgConnection::failure(std::string_view what) const {
    base::Error error{std::string(what) + ": " + oneLine(PQerrorMessage(conn_))};
    // Checked after the failure, so an SQL error on a live connection keeps the default code.
    if (broken()) error.code = kUnavailableStatus;
    return error;
}

base::Result<PgRows> PgConnection::run(const PgStatement& statement, std::span<const std::string> params) {
    if (!prepared_.contains(statement.name)) {
        PgRows prepared(PQprepare(conn_, statement.name, statement.sql, 0, nullptr));
        if (PQresultStatus(prepared.result_) != PGRES_COMMAND_OK) return failure("cannot prepare a statement");
        // Recorded after success, so a failed prepare is tried again. Prepared statements belong
        // to the session and outlive a ROLLBACK, so the set stays right when the transaction
        // around it is undone.
        prepared_.insert(statement.name);
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    // The pointers borrow from params, which must live through this call. The nulls and the 0 mean
    // text both ways, each parameter ending at its NUL.
    PgRows rows(PQexecPrepared(conn_, statement.name, static_cast<int>(values.size()), values.data(), nullptr,
                               nullptr, 0));
    const auto status = PQresultStatus(rows.result_);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) return failure("a statement failed");
    return rows;
}

base::Result<void> PgConnection::exec(const char* sql) {
    PgRows rows(PQexec(conn_, sql));
    const auto status = PQresultStatus(rows.result_);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) return failure("a statement failed");
    return {};
}

base::Result<PgTransaction> PgTransaction::begin(PgConnection& connection) {
    if (auto r = connection.exec("BEGIN"); !r) return r.error();
    return PgTransaction(connection);
}

PgTransaction::~PgTransaction() {
    // A null pointer means moved or committed. On a broken connection there is nobody to send
    // ROLLBACK to; the server ends that transaction itself.
    if (connection_ && !connection_->broken()) (void)connection_->exec("ROLLBACK");
}

base::Result<void> PgTransaction::commit() {
    assert(connection_);
    PgConnection* c = connection_;
    // Cleared before COMMIT is sent: even a failed COMMIT ends the transaction, so the destructor
    // has nothing to undo.
    connection_ = nullptr;
    return c->exec("COMMIT");
}

PgPool::PgPool(Key, PgOptions options) : options_(std::move(options)) {}
// A Lease points back at its pool, so the pool must outlive every loan.
PgPool::~PgPool() { assert(lent_ == 0); }

base::Result<std::unique_ptr<PgConnection>> PgPool::connect() {
    const char* keywords[] = {"dbname", "connect_timeout", "fallback_application_name", nullptr};
    const char* values[] = {options_.conninfo.c_str(), kConnectTimeout, "plovik-server", nullptr};
    // The 1 lets libpq expand dbname as a whole connection string. Entries after it win over the
    // same settings inside it, so the timeout here holds.
    pg_conn* raw = PQconnectdbParams(keywords, values, 1);
    if (!raw) return base::Error{"cannot reach the records database: out of memory", kUnavailableStatus};
    // Owned from here on, because libpq wants PQfinish even for a connection that failed.
    auto connection = std::make_unique<PgConnection>(PgConnection::Key{}, raw);
    // Notices ("schema already exists, skipping") are not failures; they stay off the server's stderr.
    PQsetNoticeProcessor(raw, [](void*, const char*) {}, nullptr);
    if (PQstatus(raw) != CONNECTION_OK)
        return base::Error{"cannot reach the records database: " + oneLine(PQerrorMessage(raw)), kUnavailableStatus};
    if (!options_.schema.empty()) {
        // The quoted form serves both CREATE SCHEMA, which takes no parameters, and search_path,
        // which is parsed as a list: unquoted, "a,b" would name two schemas.
        char* quoted = PQescapeIdentifier(raw, options_.schema.data(), options_.schema.size());
        if (!quoted) return base::Error{"a bad records schema name: " + oneLine(PQerrorMessage(raw))};
        const std::string path = quoted;
        PQfreemem(quoted);
        // Made here, by every new connection, so that a schema dropped under a running server
        // comes back instead of failing every statement.
        // One string is one implicit transaction: the lock keeps servers that connect at once
        // from racing to make the schema (IF NOT EXISTS alone can fail on a duplicate then).
        const std::string create =
            "SELECT pg_advisory_xact_lock(hashtext('plovik-create-schema')); CREATE SCHEMA IF NOT EXISTS " + path;
        if (auto r = connection->exec(create.c_str()); !r) return r.error();
        static constexpr PgStatement kSearchPath{"plovik_search_path", "SELECT set_config('search_path', $1, false)"};
        const std::string params[] = {path};
        if (auto r = connection->run(kSearchPath, params); !r) return r.error();
    }
    return connection;
}

base::Result<PgPool::Lease> PgPool::lend() {
    std::unique_lock lock(mutex_);
    // With no idle connection, every existing one is counted in lent_, so this bounds the total at
    // poolSize.
    returned_.wait(lock, [&] { return !idle_.empty() || lent_ < options_.poolSize; });
    ++lent_;
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(this, std::move(connection));
    }
    // The slot is already counted, so others can borrow and return during a slow connect.
    lock.unlock();
    auto made = connect();
    if (!made) {
        lock.lock();
        // Gives the slot back and wakes a waiter, which might otherwise wait for a return that
        // never comes.
        --lent_;
        returned_.notify_one();
        return made.error();
    }
    return Lease(this, std::move(made).value());
}

PgPool::Lease::~Lease() {
    if (!owner) return;
    std::lock_guard lock(owner->mutex_);
    // The lock ends before the members are destroyed, so a broken connection is closed outside the
    // mutex.
    --owner->lent_;
    if (connection && !connection->broken()) owner->idle_.push_back(std::move(connection));
    owner->returned_.notify_one();
    // A broken connection is closed as it goes out of scope here; the next loan makes a new one.
}

base::Result<void> PgPool::migrate(std::span<const char* const> migrations) {
    return run([&](PgConnection& c) -> base::Result<void> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        // Instances that start at once on the same schema wait for one another here.
        if (auto r = c.exec("SELECT pg_advisory_xact_lock(hashtext('plovik-schema:' || current_schema()))"); !r)
            return r.error();
        if (auto r = c.exec("CREATE TABLE IF NOT EXISTS schema_version(version integer NOT NULL)"); !r)
            return r.error();
        static constexpr PgStatement kVersion{"plovik_schema_version", "SELECT max(version) FROM schema_version"};
        auto found = c.run(kVersion);
        if (!found) return found.error();
        // max() over an empty table still gives one row, holding NULL.
        const int version = found->isNull(0, 0) ? 0 : static_cast<int>(found->integer(0, 0));
        versionFound_ = version;
        if (version > static_cast<int>(migrations.size()))
            return base::Error{"the records database has a newer schema (version " + std::to_string(version) +
                               ") than this server knows"};
        // From version 1 with three migrations, entries 1 and 2 run. All share one transaction, so
        // a failure leaves the version as it was.
        for (std::size_t i = static_cast<std::size_t>(version); i < migrations.size(); ++i)
            if (auto r = c.exec(migrations[i]); !r) return r.error();
        static constexpr PgStatement kSetVersion{"plovik_set_schema_version",
                                                 "WITH gone AS (DELETE FROM schema_version)"
                                                 " INSERT INTO schema_version(version) VALUES($1::integer)"};
        const std::string params[] = {std::to_string(migrations.size())};
        if (auto r = c.run(kSetVersion, params); !r) return r.error();
        return tx->commit();
    });
}

base::Result<std::unique_ptr<PgPool>> PgPool::open(const PgOptions& options, std::span<const char* const> migrations) {
    // With zero, lend() would wait forever.
    if (options.poolSize == 0) return base::Error{"the records pool needs at least one connection"};
    auto pool = std::make_unique<PgPool>(Key{}, options);
    if (auto r = pool->migrate(migrations); !r) return r.error();
    return pool;
}

}  // namespace server::storage
