#include "server/storage/postgres_records.h"

#include <iterator>
#include <limits>

#include "base/ascii.h"
#include "base/wall_clock.h"

namespace server::storage {
namespace {

// Each entry moves the schema from version (index) to version (index + 1). Never edit an entry
// that has shipped; append a new one. Names sort byte-wise (COLLATE "C") whatever the database's
// locale, as in SQLite, so that keyset pages agree with the index.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE claims(name text COLLATE \"C\" PRIMARY KEY, owner text NOT NULL,"
    " owner_key text COLLATE \"C\" NOT NULL, claimed_at bigint NOT NULL);"
    "CREATE TABLE listings(name text COLLATE \"C\" PRIMARY KEY REFERENCES claims(name), seq bigint NOT NULL,"
    " owner text NOT NULL, owner_key text COLLATE \"C\" NOT NULL);"
    "CREATE INDEX listings_by_seq ON listings(seq, name);"
    "CREATE INDEX listings_by_owner ON listings(owner_key, seq, name);"
    "CREATE SEQUENCE listing_seq;"
    "CREATE TABLE list_version(id integer PRIMARY KEY CHECK(id = 1), version bigint NOT NULL);"
    "INSERT INTO list_version(id, version) VALUES(1, 0);"
    "CREATE TABLE counters(name text COLLATE \"C\" PRIMARY KEY, plays bigint NOT NULL DEFAULT 0,"
    " likes bigint NOT NULL DEFAULT 0);"
    "CREATE TABLE uploads(name text COLLATE \"C\" PRIMARY KEY, owner text NOT NULL,"
    " owner_key text COLLATE \"C\" NOT NULL, stored_at bigint NOT NULL);"
    "CREATE TABLE stored_bytes(id integer PRIMARY KEY CHECK(id = 1), used bigint NOT NULL CHECK(used >= 0));"
    "INSERT INTO stored_bytes(id, used) VALUES(1, 0);"
    "CREATE TABLE issuer_key(id integer PRIMARY KEY CHECK(id = 1), pem text NOT NULL);",
};

struct ClaimStatements {
    PgStatement insert;
    PgStatement owner;
};
const ClaimStatements kGameClaims = {
    {"claim_game",
     "INSERT INTO claims(name, owner, owner_key, claimed_at) VALUES($1, $2, $3, $4) ON CONFLICT(name) DO NOTHING"},
    {"game_owner", "SELECT owner_key FROM claims WHERE name = $1"}};
const ClaimStatements kUploadClaims = {
    {"claim_upload",
     "INSERT INTO uploads(name, owner, owner_key, stored_at) VALUES($1, $2, $3, $4) ON CONFLICT(name) DO NOTHING"},
    {"upload_owner", "SELECT owner_key FROM uploads WHERE name = $1"}};

// Within a transaction. Under READ COMMITTED each statement sees what committed before it, so
// after an insert that found the name taken (it waits for a racing claimer to commit or roll
// back) the owner is there to read.
base::Result<Claim> claimOn(PgConnection& c, const ClaimStatements& sql, const std::string& name,
                            const std::string& email) {
    const std::string key = base::asciiLowered(email);
    const std::string insert[] = {name, email, key, std::to_string(base::unixSeconds())};
    auto inserted = c.run(sql.insert, insert);
    if (!inserted) return inserted.error();
    if (inserted->affected() > 0) return Claim::claimed;
    const std::string which[] = {name};
    auto owner = c.run(sql.owner, which);
    if (!owner) return owner.error();
    if (owner->size() != 1) return base::Error{"a claimed name has no owner"};
    return owner->text(0, 0) == key ? Claim::owned : Claim::takenByOther;
}

base::Result<Claim> claimInTransaction(PgPool& pool, const ClaimStatements& sql, const std::string& name,
                                       const std::string& email) {
    return pool.run([&](PgConnection& c) -> base::Result<Claim> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        auto claim = claimOn(c, sql, name, email);
        if (!claim) return claim;
        if (auto r = tx->commit(); !r) return r.error();
        return claim;
    });
}

std::vector<GameEntry> entries(const PgRows& rows) {
    std::vector<GameEntry> games;
    games.reserve(static_cast<std::size_t>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) games.push_back({rows.text(i, 0), rows.text(i, 1), rows.integer(i, 2)});
    return games;
}

// One statement, its own transaction: the row is made or counted only when the game is listed.
base::Result<Counted> increment(PgPool& pool, const PgStatement& sql, const std::string& name) {
    return pool.run([&](PgConnection& c) -> base::Result<Counted> {
        const std::string params[] = {name};
        auto r = c.run(sql, params);
        if (!r) return r.error();
        return r->affected() > 0 ? Counted::counted : Counted::notListed;
    });
}

std::string bigint(std::uint64_t v) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return std::to_string(v > kMax ? kMax : v);
}

}  // namespace

int PostgresRecords::newestSchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

base::Result<std::unique_ptr<PostgresRecords>> PostgresRecords::open(const PgOptions& options) {
    auto pool = PgPool::open(options, kMigrations);
    if (!pool) return pool.error();
    return std::make_unique<PostgresRecords>(Key{}, std::move(pool).value());
}

base::Result<Claim> PostgresRecords::claimGame(const std::string& name, const std::string& email) {
    return claimInTransaction(*pool_, kGameClaims, name, email);
}

base::Result<Claim> PostgresRecords::claimUpload(const std::string& fileName, const std::string& email) {
    return claimInTransaction(*pool_, kUploadClaims, fileName, email);
}

base::Result<Claim> PostgresRecords::publishGame(const std::string& name, const std::string& email) {
    static constexpr PgStatement kBump{"bump_list_version", "UPDATE list_version SET version = version + 1"};
    static constexpr PgStatement kList{
        "list_game",
        "INSERT INTO listings(name, seq, owner, owner_key)"
        " SELECT name, nextval('listing_seq'), owner, owner_key FROM claims WHERE name = $1"
        " ON CONFLICT(name) DO UPDATE SET seq = excluded.seq"};
    return pool_->run([&](PgConnection& c) -> base::Result<Claim> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        auto claim = claimOn(c, kGameClaims, name, email);
        if (!claim || *claim == Claim::takenByOther) return claim;
        // The version row first: publications take turns from here to their commit, so their
        // numbers (taken next) grow in the order they become visible.
        if (auto r = c.run(kBump); !r) return r.error();
        const std::string params[] = {name};
        if (auto r = c.run(kList, params); !r) return r.error();
        if (auto r = tx->commit(); !r) return r.error();
        return claim;
    });
}

base::Result<std::vector<GameEntry>> PostgresRecords::listGames(const std::optional<std::string>& owner) {
    static constexpr PgStatement kAll{"list_all",
                                      "SELECT name, owner, seq FROM listings ORDER BY seq DESC, name DESC"};
    static constexpr PgStatement kByOwner{
        "list_by_owner", "SELECT name, owner, seq FROM listings WHERE owner_key = $1 ORDER BY seq DESC, name DESC"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::vector<GameEntry>> {
        std::vector<std::string> params;
        if (owner) params.push_back(base::asciiLowered(*owner));
        auto rows = c.run(owner ? kByOwner : kAll, params);
        if (!rows) return rows.error();
        return entries(*rows);
    });
}

base::Result<std::int64_t> PostgresRecords::listVersion() {
    static constexpr PgStatement kVersion{"list_version", "SELECT version FROM list_version"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::int64_t> {
        auto rows = c.run(kVersion);
        if (!rows) return rows.error();
        if (rows->size() != 1) return base::Error{"the list version is missing"};
        return rows->integer(0, 0);
    });
}

base::Result<ListPage> PostgresRecords::listPage(const std::optional<ListCursor>& after, std::size_t limit,
                                                 const std::optional<std::string>& owner) {
    if (limit == 0 || limit > kMaxListPage) limit = kMaxListPage;
    // Row values keep the keyset condition one range of the index.
    static constexpr PgStatement kSql[2][2] = {
        {{"page_all", "SELECT name, owner, seq FROM listings ORDER BY seq DESC, name DESC LIMIT $1"},
         {"page_all_after",
          "SELECT name, owner, seq FROM listings WHERE (seq, name) < ($2::bigint, $3::text)"
          " ORDER BY seq DESC, name DESC LIMIT $1"}},
        {{"page_owner",
          "SELECT name, owner, seq FROM listings WHERE owner_key = $2 ORDER BY seq DESC, name DESC LIMIT $1"},
         {"page_owner_after",
          "SELECT name, owner, seq FROM listings WHERE owner_key = $4 AND (seq, name) < ($2::bigint, $3::text)"
          " ORDER BY seq DESC, name DESC LIMIT $1"}}};
    return pool_->run([&](PgConnection& c) -> base::Result<ListPage> {
        std::vector<std::string> params = {std::to_string(limit)};
        if (after) {
            params.push_back(std::to_string(after->seq));
            params.push_back(after->name);
        }
        if (owner) params.push_back(base::asciiLowered(*owner));
        auto rows = c.run(kSql[owner ? 1 : 0][after ? 1 : 0], params);
        if (!rows) return rows.error();
        ListPage page;
        page.games = entries(*rows);
        if (page.games.size() == limit) page.next = ListCursor{page.games.back().seq, page.games.back().gamename};
        return page;
    });
}

base::Result<Counted> PostgresRecords::addPlay(const std::string& name) {
    static constexpr PgStatement kPlay{"add_play",
                                       "INSERT INTO counters(name, plays) SELECT name, 1 FROM listings WHERE name = $1"
                                       " ON CONFLICT(name) DO UPDATE SET plays = counters.plays + 1"};
    return increment(*pool_, kPlay, name);
}

base::Result<Counted> PostgresRecords::addLike(const std::string& name) {
    static constexpr PgStatement kLike{"add_like",
                                       "INSERT INTO counters(name, likes) SELECT name, 1 FROM listings WHERE name = $1"
                                       " ON CONFLICT(name) DO UPDATE SET likes = counters.likes + 1"};
    return increment(*pool_, kLike, name);
}

base::Result<Counts> PostgresRecords::counts(const std::string& name) {
    static constexpr PgStatement kCounts{"counts", "SELECT plays, likes FROM counters WHERE name = $1"};
    return pool_->run([&](PgConnection& c) -> base::Result<Counts> {
        const std::string params[] = {name};
        auto rows = c.run(kCounts, params);
        if (!rows) return rows.error();
        if (rows->size() == 0) return Counts{};
        return Counts{rows->integer(0, 0), rows->integer(0, 1)};
    });
}

base::Result<std::optional<std::string>> PostgresRecords::issuerKey() {
    static constexpr PgStatement kKey{"issuer_key", "SELECT pem FROM issuer_key"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::optional<std::string>> {
        auto rows = c.run(kKey);
        if (!rows) return rows.error();
        if (rows->size() == 0) return std::optional<std::string>();
        return std::optional<std::string>(rows->text(0, 0));
    });
}

base::Result<std::string> PostgresRecords::keepIssuerKey(const std::string& pem) {
    // One statement: the row inserted, or the one that won, whichever is there after it.
    static constexpr PgStatement kKeep{"keep_issuer_key",
                                       "INSERT INTO issuer_key(id, pem) VALUES(1, $1) ON CONFLICT(id) DO NOTHING"};
    static constexpr PgStatement kKey{"issuer_key", "SELECT pem FROM issuer_key"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::string> {
        const std::string params[] = {pem};
        if (auto r = c.run(kKeep, params); !r) return r.error();
        auto rows = c.run(kKey);
        if (!rows) return rows.error();
        if (rows->size() != 1) return base::Error{"the issuer key went missing"};
        return rows->text(0, 0);
    });
}

base::Result<bool> PostgresRecords::tryAdd(std::uint64_t bytes, std::uint64_t limit) {
    // Written so that no sum can pass the range of bigint.
    static constexpr PgStatement kAdd{"stored_add",
                                      "UPDATE stored_bytes SET used = used + $1::bigint"
                                      " WHERE $1::bigint <= $2::bigint - used"};
    return pool_->run([&](PgConnection& c) -> base::Result<bool> {
        const std::string params[] = {bigint(bytes), bigint(limit)};
        auto r = c.run(kAdd, params);
        if (!r) return r.error();
        return r->affected() == 1;
    });
}

base::Result<void> PostgresRecords::subtract(std::uint64_t bytes) {
    static constexpr PgStatement kSubtract{"stored_subtract",
                                           "UPDATE stored_bytes SET used = GREATEST(used - $1::bigint, 0)"};
    return pool_->run([&](PgConnection& c) -> base::Result<void> {
        const std::string params[] = {bigint(bytes)};
        auto r = c.run(kSubtract, params);
        if (!r) return r.error();
        return {};
    });
}

base::Result<std::uint64_t> PostgresRecords::total() {
    static constexpr PgStatement kTotal{"stored_total", "SELECT used FROM stored_bytes"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::uint64_t> {
        auto rows = c.run(kTotal);
        if (!rows) return rows.error();
        if (rows->size() != 1) return base::Error{"the stored-bytes total is missing"};
        return static_cast<std::uint64_t>(rows->integer(0, 0));
    });
}

}  // namespace server::storage
