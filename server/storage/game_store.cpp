#include "server/storage/game_store.h"

#include <iterator>

#include "base/ascii.h"
#include "base/wall_clock.h"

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

// The two namespaces of claimed names, each with its own table and fixed statements.
struct ClaimStatements {
    const char* insert;
    const char* owner;
};
constexpr ClaimStatements kGameClaims = {
    "INSERT INTO claims(name, owner, claimed_at) VALUES(?1, ?2, ?3) ON CONFLICT(name) DO NOTHING",
    "SELECT owner FROM claims WHERE name = ?1"};
constexpr ClaimStatements kUploadClaims = {
    "INSERT INTO uploads(name, owner, stored_at) VALUES(?1, ?2, ?3) ON CONFLICT(name) DO NOTHING",
    "SELECT owner FROM uploads WHERE name = ?1"};

base::Result<Claim> claimOn(SqliteConnection& c, const ClaimStatements& sql, const std::string& name,
                            const std::string& email) {
    {
        auto insert = c.statement(sql.insert);
        if (!insert) return insert.error();
        insert->bind(1, name).bind(2, email).bind(3, base::unixSeconds());
        if (auto r = insert->run(); !r) return r.error();
    }
    if (c.changes() > 0) return Claim::claimed;
    auto owner = c.statement(sql.owner);
    if (!owner) return owner.error();
    owner->bind(1, name);
    if (!owner->next()) {
        if (auto s = owner->status(); !s) return s.error();
        return base::Error{"a claimed name has no owner"};
    }
    return base::equalsIgnoreCase(owner->text(0), email) ? Claim::owned : Claim::takenByOther;
}

base::Result<void> increment(Sqlite& db, const char* sql, const std::string& name) {
    return db.write([&](SqliteConnection& c) -> base::Result<void> {
        auto st = c.statement(sql);
        if (!st) return st.error();
        return st->bind(1, name).run();
    });
}

}  // namespace

int GameStore::newestSchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

base::Result<std::unique_ptr<GameStore>> GameStore::open(const std::filesystem::path& file) {
    auto db = Sqlite::open(file, kMigrations);
    if (!db) return db.error();
    return std::make_unique<GameStore>(Key{}, std::move(db).value());
}

base::Result<int> GameStore::schemaVersion() { return db_->schemaVersion(); }

base::Result<Claim> GameStore::claimGame(const std::string& name, const std::string& email) {
    return db_->write([&](SqliteConnection& c) { return claimOn(c, kGameClaims, name, email); });
}

base::Result<Claim> GameStore::claimUpload(const std::string& fileName, const std::string& email) {
    return db_->write([&](SqliteConnection& c) { return claimOn(c, kUploadClaims, fileName, email); });
}

base::Result<Claim> GameStore::publishGame(const std::string& name, const std::string& email) {
    return db_->write([&](SqliteConnection& c) -> base::Result<Claim> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        auto claim = claimOn(c, kGameClaims, name, email);
        if (!claim || *claim == Claim::takenByOther) return claim;
        {
            auto list = c.statement(
                "INSERT INTO listings(name, seq) VALUES(?1, (SELECT COALESCE(MAX(seq), 0) + 1 FROM listings))"
                " ON CONFLICT(name) DO UPDATE SET seq = excluded.seq");
            if (!list) return list.error();
            if (auto r = list->bind(1, name).run(); !r) return r.error();
        }
        if (auto r = tx->commit(); !r) return r.error();
        return claim;
    });
}

base::Result<std::vector<GameEntry>> GameStore::listGames(const std::optional<std::string>& owner) {
    return db_->read([&](SqliteConnection& c) -> base::Result<std::vector<GameEntry>> {
        auto st = c.statement(owner ? "SELECT l.name, c.owner FROM listings l JOIN claims c ON c.name = l.name"
                                      " WHERE c.owner = ?1 ORDER BY l.seq DESC"
                                    : "SELECT l.name, c.owner FROM listings l JOIN claims c ON c.name = l.name"
                                      " ORDER BY l.seq DESC");
        if (!st) return st.error();
        if (owner) st->bind(1, *owner);
        std::vector<GameEntry> games;
        while (st->next()) games.push_back({st->text(0), st->text(1)});
        if (auto s = st->status(); !s) return s.error();
        return games;
    });
}

base::Result<std::vector<ListedGame>> GameStore::listPage(const PageQuery& query) {
    // One fixed text per combination of filters, so that each keeps its own plan.
    static constexpr const char* kTexts[2][2] = {
        {"SELECT l.name, c.owner, l.seq, COALESCE(n.plays, 0), COALESCE(n.likes, 0) FROM listings l"
         " JOIN claims c ON c.name = l.name LEFT JOIN counters n ON n.name = l.name"
         " ORDER BY l.seq DESC, l.name DESC LIMIT ?1",
         "SELECT l.name, c.owner, l.seq, COALESCE(n.plays, 0), COALESCE(n.likes, 0) FROM listings l"
         " JOIN claims c ON c.name = l.name LEFT JOIN counters n ON n.name = l.name"
         " WHERE (l.seq, l.name) < (?2, ?3) ORDER BY l.seq DESC, l.name DESC LIMIT ?1"},
        {"SELECT l.name, c.owner, l.seq, COALESCE(n.plays, 0), COALESCE(n.likes, 0) FROM listings l"
         " JOIN claims c ON c.name = l.name LEFT JOIN counters n ON n.name = l.name"
         " WHERE c.owner = ?4 ORDER BY l.seq DESC, l.name DESC LIMIT ?1",
         "SELECT l.name, c.owner, l.seq, COALESCE(n.plays, 0), COALESCE(n.likes, 0) FROM listings l"
         " JOIN claims c ON c.name = l.name LEFT JOIN counters n ON n.name = l.name"
         " WHERE c.owner = ?4 AND (l.seq, l.name) < (?2, ?3) ORDER BY l.seq DESC, l.name DESC LIMIT ?1"}};
    return db_->read([&](SqliteConnection& c) -> base::Result<std::vector<ListedGame>> {
        auto st = c.statement(kTexts[query.owner ? 1 : 0][query.after ? 1 : 0]);
        if (!st) return st.error();
        st->bind(1, static_cast<std::int64_t>(query.limit));
        if (query.after) st->bind(2, query.after->order).bind(3, query.after->name);
        if (query.owner) st->bind(4, *query.owner);
        std::vector<ListedGame> games;
        while (st->next())
            games.push_back({st->text(0), st->text(1), {st->integer(2), st->text(0)}, {st->integer(3), st->integer(4)}});
        if (auto s = st->status(); !s) return s.error();
        return games;
    });
}

base::Result<std::int64_t> GameStore::listVersion() {
    return db_->read([](SqliteConnection& c) -> base::Result<std::int64_t> {
        auto st = c.statement("SELECT COALESCE(MAX(seq), 0) FROM listings");
        if (!st) return st.error();
        if (st->next()) return st->integer(0);
        if (auto s = st->status(); !s) return s.error();
        return std::int64_t{0};
    });
}

base::Result<void> GameStore::addPlay(const std::string& name) {
    return increment(*db_,
                     "INSERT INTO counters(name, plays) VALUES(?1, 1) ON CONFLICT(name) DO UPDATE SET plays = plays + 1",
                     name);
}

base::Result<void> GameStore::addLike(const std::string& name) {
    return increment(*db_,
                     "INSERT INTO counters(name, likes) VALUES(?1, 1) ON CONFLICT(name) DO UPDATE SET likes = likes + 1",
                     name);
}

base::Result<Counts> GameStore::counts(const std::string& name) {
    return db_->read([&](SqliteConnection& c) -> base::Result<Counts> {
        auto st = c.statement("SELECT plays, likes FROM counters WHERE name = ?1");
        if (!st) return st.error();
        st->bind(1, name);
        if (st->next()) return Counts{st->integer(0), st->integer(1)};
        if (auto s = st->status(); !s) return s.error();
        return Counts{};
    });
}

}  // namespace server::storage
