/*
 * Records who owns game and upload names, which games are listed and how often they were played
 * and liked, all in one SQLite file. Opening it runs the migrations; after that, work goes through
 * the connection's read or write call with bound parameters. A name is claimed first, publishing
 * turns a claim into a listing, and counters grow only for listed names. Publishing gives a game a
 * new highest sequence number, and that number with the name orders the lists and serves as the
 * paging cursor. Reads check the statement's status after the last row, because a failed step and
 * the end of the rows look alike.
 */
#include "server/storage/game_store.h"

#include <algorithm>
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
    // 1 -> 2: the listing carries its owner (claims never change hands) so that both forms of the
    // list read one index in order; the version tells caches when the listing changed.
    "ALTER TABLE listings ADD COLUMN owner TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE listings ADD COLUMN owner_key TEXT NOT NULL DEFAULT '';"
    "UPDATE listings SET owner = (SELECT c.owner FROM claims c WHERE c.name = listings.name);"
    "UPDATE listings SET owner_key = lower(owner);"
    "DROP INDEX listings_by_seq;"
    "CREATE INDEX listings_by_seq ON listings(seq, name);"
    "CREATE INDEX listings_by_owner ON listings(owner_key, seq, name);"
    "CREATE TABLE list_version(id INTEGER PRIMARY KEY CHECK(id = 1), version INTEGER NOT NULL);"
    "INSERT INTO list_version(id, version) VALUES(1, (SELECT COALESCE(MAX(seq), 0) FROM listings));",
    // 2 -> 3: a place for the dev issuer's key, for servers that keep it with their records.
    "CREATE TABLE issuer_key(id INTEGER PRIMARY KEY CHECK(id = 1), pem TEXT NOT NULL);",
    // 3 -> 4: the display name a game was published under, for pages that show its author
    // without the e-mail.
    "ALTER TABLE listings ADD COLUMN author TEXT NOT NULL DEFAULT '';",
};

// The two namespaces of claimed names, each with its own table and fixed statements.
struct ClaimStatements {
    // Takes name, owner and time as ?1 to ?3. It must do nothing on a conflict, because claimOn
    // tells a new claim from an existing one by the count of changed rows.
    const char* insert;
    const char* owner;
};
constexpr ClaimStatements kGameClaims = {
    "INSERT INTO claims(name, owner, claimed_at) VALUES(?1, ?2, ?3) ON CONFLICT(name) DO NOTHING",
    "SELECT owner FROM claims WHERE name = ?1"};
constexpr ClaimStatements kUploadClaims = {
    "INSERT INTO uploads(name, owner, stored_at) VALUES(?1, ?2, ?3) ON CONFLICT(name) DO NOTHING",
    "SELECT owner FROM uploads WHERE name = ?1"};

// Tries the insert first and looks up the owner only when the name was already there. The primary
// key decides between rival claims, so there is no gap between a check and a write. The caller
// must hold the connection for writing.
base::Result<Claim> claimOn(SqliteConnection& c, const ClaimStatements& sql, const std::string& name,
                            const std::string& email) {
    {
        auto insert = c.statement(sql.insert);
        if (!insert) return insert.error();
        insert->bind(1, name).bind(2, email).bind(3, base::unixSeconds());
        if (auto r = insert->run(); !r) return r.error();
    }
    // Read before another statement writes on this connection, as that would replace the count.
    // One row means that the insert took the name; zero means that the conflict clause kept the
    // existing row.
    if (c.changes() > 0) return Claim::claimed;
    auto owner = c.statement(sql.owner);
    if (!owner) return owner.error();
    owner->bind(1, name);
    if (!owner->next()) {
        if (auto s = owner->status(); !s) return s.error();
        return base::Error{"a claimed name has no owner"};
    }
    // The stored owner keeps the spelling of the first claim, so a later claim that differs only
    // in ASCII case still counts as owned and leaves that spelling alone.
    return base::equalsIgnoreCase(owner->text(0), email) ? Claim::owned : Claim::takenByOther;
}

// Runs an upsert that takes its row from listings. A name that is not listed selects nothing,
// changes nothing and comes back as notListed, so no counter row appears for an unknown game.
base::Result<Counted> increment(Sqlite& db, const char* sql, const std::string& name) {
    return db.write([&](SqliteConnection& c) -> base::Result<Counted> {
        {
            auto st = c.statement(sql);
            if (!st) return st.error();
            if (auto r = st->bind(1, name).run(); !r) return r.error();
        }
        return c.changes() > 0 ? Counted::counted : Counted::notListed;
    });
}

// Zero asks for the largest page, and larger requests are cut to it. The result is therefore at
// least 1, given a positive kMaxListPage, and the paging code relies on that when it reads the
// first or last game of a full page.
std::size_t pageLimit(std::size_t limit) { return limit == 0 || limit > kMaxListPage ? kMaxListPage : limit; }

}  // namespace

// The version equals the number of migrations, so appending an entry raises it by itself.
int GameStore::newestSchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

base::Result<std::unique_ptr<GameStore>> GameStore::open(const std::filesystem::path& file) {
    auto db = Sqlite::open(file, kMigrations);
    if (!db) return db.error();
    return std::make_unique<GameStore>(Key{}, std::move(db).value());
}

base::Result<int> GameStore::schemaVersion() { return db_->schemaVersion(); }

// Reserves the name without listing it: the game stays out of the lists, and its plays are not
// counted, until publishGame runs.
base::Result<Claim> GameStore::claimGame(const std::string& name, const std::string& email) {
    return db_->write([&](SqliteConnection& c) { return claimOn(c, kGameClaims, name, email); });
}

base::Result<Claim> GameStore::claimUpload(const std::string& fileName, const std::string& email) {
    return db_->write([&](SqliteConnection& c) { return claimOn(c, kUploadClaims, fileName, email); });
}

// Claims the name, moves its listing to the head and raises the list version in one transaction,
// so readers never see a new order under the old version. With listings numbered 1 and 2,
// publishing the first again gives it 3 and puts it ahead. The author is replaced at each
// publication, while the owner is copied from the claim when the listing is first made and then
// left alone.
base::Result<Claim> GameStore::publishGame(const std::string& name, const Publisher& by) {
    const std::string& email = by.email;
    return db_->write([&](SqliteConnection& c) -> base::Result<Claim> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        auto claim = claimOn(c, kGameClaims, name, email);
        // Returns before the commit. For a name held by another the insert changed nothing, so
        // there is nothing to keep.
        if (!claim || *claim == Claim::takenByOther) return claim;
        {
            // One writer at a time (the write lock), so the greatest number so far plus one is new.
            auto list = c.statement(
                "INSERT INTO listings(name, seq, owner, owner_key, author)"
                " SELECT ?1, (SELECT COALESCE(MAX(seq), 0) + 1 FROM listings), owner, lower(owner), ?2"
                " FROM claims WHERE name = ?1"
                " ON CONFLICT(name) DO UPDATE SET seq = excluded.seq, author = excluded.author");
            // The WHERE clause in the SELECT also matters to SQLite's parser: without one, it
            // could read ON CONFLICT as the start of a join condition.
            if (!list) return list.error();
            if (auto r = list->bind(1, name).bind(2, by.displayName).run(); !r) return r.error();
        }
        {
            // Raised for a repeated publication too, since that changes the order of the list and
            // perhaps the author.
            auto version = c.statement("UPDATE list_version SET version = version + 1");
            if (!version) return version.error();
            if (auto r = version->run(); !r) return r.error();
        }
        if (auto r = tx->commit(); !r) return r.error();
        return claim;
    });
}

base::Result<std::vector<GameEntry>> GameStore::listGames(const std::optional<std::string>& owner) {
    return db_->read([&](SqliteConnection& c) -> base::Result<std::vector<GameEntry>> {
        auto st = c.statement(owner ? "SELECT name, owner, seq, author FROM listings WHERE owner_key = ?1"
                                      " ORDER BY seq DESC, name DESC"
                                    : "SELECT name, owner, seq, author FROM listings ORDER BY seq DESC, name DESC");
        if (!st) return st.error();
        // owner_key was filled by SQLite's lower(), which by default folds ASCII letters only, so
        // the argument is folded the same way. Any other folding here would miss rows.
        if (owner) st->bind(1, base::asciiLowered(*owner));
        std::vector<GameEntry> games;
        while (st->next()) games.push_back({st->text(0), st->text(1), st->integer(2), st->text(3)});
        if (auto s = st->status(); !s) return s.error();
        return games;
    });
}

// The migration inserts the single row, so its absence is an error and not version 0, which an
// empty list may really have.
base::Result<std::int64_t> GameStore::listVersion() {
    return db_->read([&](SqliteConnection& c) -> base::Result<std::int64_t> {
        auto st = c.statement("SELECT version FROM list_version");
        if (!st) return st.error();
        if (st->next()) return st->integer(0);
        if (auto s = st->status(); !s) return s.error();
        return base::Error{"the list version is missing"};
    });
}

// Pages from newest to oldest by position, not by row offset, so games published between two calls
// do not shift later pages. With numbers 5, 4 and 3 and a limit of 2, the first page holds 5 and 4
// with a cursor at 4, and the second holds 3 and has no cursor. A game published again moves to
// the head and so may be missed by a reader already past it.
base::Result<ListPage> GameStore::listPage(const std::optional<ListCursor>& after, std::size_t limit,
                                           const std::optional<std::string>& owner) {
    limit = pageLimit(limit);
    return db_->read([&](SqliteConnection& c) -> base::Result<ListPage> {
        // Row values keep the keyset condition one range of the index.
        static constexpr const char* kSql[2][2] = {
            {"SELECT name, owner, seq, author FROM listings ORDER BY seq DESC, name DESC LIMIT ?1",
             "SELECT name, owner, seq, author FROM listings WHERE (seq, name) < (?2, ?3)"
             " ORDER BY seq DESC, name DESC LIMIT ?1"},
            {"SELECT name, owner, seq, author FROM listings WHERE owner_key = ?4 ORDER BY seq DESC, name DESC LIMIT ?1",
             "SELECT name, owner, seq, author FROM listings WHERE owner_key = ?4 AND (seq, name) < (?2, ?3)"
             " ORDER BY seq DESC, name DESC LIMIT ?1"}};
        // The first index is whether an owner is given, the second whether there is a cursor. A
        // parameter keeps its number in all four texts, so the binds below depend only on which
        // arguments are present.
        auto st = c.statement(kSql[owner ? 1 : 0][after ? 1 : 0]);
        if (!st) return st.error();
        st->bind(1, static_cast<std::int64_t>(limit));
        if (after) st->bind(2, after->seq).bind(3, after->name);
        if (owner) st->bind(4, base::asciiLowered(*owner));
        ListPage page;
        while (st->next()) page.games.push_back({st->text(0), st->text(1), st->integer(2), st->text(3)});
        if (auto s = st->status(); !s) return s.error();
        // A full page gets a cursor even when it happens to end the list; the next call then gives
        // an empty page without one.
        if (page.games.size() == limit) page.next = ListCursor{page.games.back().seq, page.games.back().gamename};
        return page;
    });
}

// Walks the other way, from a known game towards the newest, but still gives the page newest
// first. With numbers 1 to 6, a cursor at 2 and a limit of 2, it reads 3, 4 and 5, drops 5, and
// gives 4 and 3 with a cursor at 4. Passing that cursor back here continues with 5 and 6.
base::Result<ListPage> GameStore::listNewer(const ListCursor& before, std::size_t limit) {
    limit = pageLimit(limit);
    return db_->read([&](SqliteConnection& c) -> base::Result<ListPage> {
        // One more than asked tells whether newer ones follow.
        auto st = c.statement(
            "SELECT name, owner, seq, author FROM listings WHERE (seq, name) > (?2, ?3)"
            " ORDER BY seq ASC, name ASC LIMIT ?1");
        if (!st) return st.error();
        st->bind(1, static_cast<std::int64_t>(limit + 1)).bind(2, before.seq).bind(3, before.name);
        ListPage page;
        while (st->next()) page.games.push_back({st->text(0), st->text(1), st->integer(2), st->text(3)});
        if (auto s = st->status(); !s) return s.error();
        const bool newerFollow = page.games.size() > limit;
        // Rows arrive oldest first, so the extra one is the newest and sits at the end. It must go
        // before the reversal, or the wrong game would be dropped.
        if (newerFollow) page.games.pop_back();
        std::reverse(page.games.begin(), page.games.end());
        // After the reversal the front is the newest game given, which is where the next call must
        // resume. The back would give the same games again.
        if (newerFollow) page.next = ListCursor{page.games.front().seq, page.games.front().gamename};
        return page;
    });
}

// Looks among listings, so a name that is claimed but not published gives nullopt.
base::Result<std::optional<GameEntry>> GameStore::findGame(const std::string& name) {
    return db_->read([&](SqliteConnection& c) -> base::Result<std::optional<GameEntry>> {
        auto st = c.statement("SELECT name, owner, seq, author FROM listings WHERE name = ?1");
        if (!st) return st.error();
        st->bind(1, name);
        if (st->next()) return std::optional<GameEntry>(GameEntry{st->text(0), st->text(1), st->integer(2), st->text(3)});
        if (auto s = st->status(); !s) return s.error();
        return std::optional<GameEntry>();
    });
}

// Matches text anywhere in a name, which no index can serve, so the cost grows with the number of
// listings. The result is cut at the limit with no cursor or other sign that more names match.
base::Result<std::vector<GameEntry>> GameStore::searchGames(const std::string& text, std::size_t limit) {
    limit = pageLimit(limit);
    return db_->read([&](SqliteConnection& c) -> base::Result<std::vector<GameEntry>> {
        // instr on lower-cased text: no pattern characters to escape, ASCII case ignored.
        auto st = c.statement(
            "SELECT name, owner, seq, author FROM listings WHERE instr(lower(name), lower(?2)) > 0"
            " ORDER BY seq DESC, name DESC LIMIT ?1");
        if (!st) return st.error();
        st->bind(1, static_cast<std::int64_t>(limit)).bind(2, text);
        std::vector<GameEntry> games;
        while (st->next()) games.push_back({st->text(0), st->text(1), st->integer(2), st->text(3)});
        if (auto s = st->status(); !s) return s.error();
        return games;
    });
}

// The first count inserts a row with plays at 1 and likes at their default of 0; later ones add to
// it. The addition happens inside the statement, so concurrent plays are not lost as they could be
// with a read followed by a write.
base::Result<Counted> GameStore::addPlay(const std::string& name) {
    return increment(*db_,
                     "INSERT INTO counters(name, plays) SELECT name, 1 FROM listings WHERE name = ?1"
                     " ON CONFLICT(name) DO UPDATE SET plays = plays + 1",
                     name);
}

// Shares the row with addPlay, so whichever comes first creates it and the other updates it.
// Nothing records who liked a game, so repeated calls keep adding.
base::Result<Counted> GameStore::addLike(const std::string& name) {
    return increment(*db_,
                     "INSERT INTO counters(name, likes) SELECT name, 1 FROM listings WHERE name = ?1"
                     " ON CONFLICT(name) DO UPDATE SET likes = likes + 1",
                     name);
}

// A missing row means zero plays and likes. That covers a listed game nobody has played and also
// an unknown name, so this cannot tell whether a game exists.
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

// The result lines up with names: out[i] belongs to names[i], and a name without a counter row
// keeps zeros. Names may repeat.
base::Result<std::vector<Counts>> GameStore::countsOf(const std::vector<std::string>& names) {
    std::vector<Counts> out(names.size());
    if (names.empty()) return out;
    // The text depends on the number of names only (a page holds at most kMaxListPage; more go in
    // several statements); the names themselves are bound.
    return db_->read([&](SqliteConnection& c) -> base::Result<std::vector<Counts>> {
        // Splitting keeps the number of parameters in one statement bounded. Were kMaxListPage
        // 100, 250 names would go in runs of 100, 100 and 50.
        for (std::size_t from = 0; from < names.size(); from += kMaxListPage) {
            const std::size_t n = std::min(kMaxListPage, names.size() - from);
            // Three names give the text IN (?1,?2,?3). The loop starts at 2 because ?1 is already
            // written, and n is at least 1 here, so the list is never empty.
            std::string sql = "SELECT name, plays, likes FROM counters WHERE name IN (?1";
            for (std::size_t i = 2; i <= n; ++i) {
                sql += ",?";
                sql += std::to_string(i);
            }
            sql += ")";
            auto st = c.statement(sql);
            if (!st) return st.error();
            for (std::size_t i = 0; i < n; ++i) st->bind(static_cast<int>(i + 1), names[from + i]);
            while (st->next()) {
                const std::string name = st->text(0);
                // Rows come back in no promised order, and once for a name asked twice, so the row
                // is matched against the whole run and fills every slot with that name.
                for (std::size_t i = from; i < from + n; ++i)
                    if (names[i] == name) out[i] = Counts{st->integer(1), st->integer(2)};
            }
            if (auto s = st->status(); !s) return s.error();
        }
        return out;
    });
}

// nullopt means that no key has been kept yet, which is apart from a failure to read.
base::Result<std::optional<std::string>> GameStore::issuerKey() {
    return db_->read([&](SqliteConnection& c) -> base::Result<std::optional<std::string>> {
        auto st = c.statement("SELECT pem FROM issuer_key");
        if (!st) return st.error();
        if (st->next()) return std::optional<std::string>(st->text(0));
        if (auto s = st->status(); !s) return s.error();
        return std::optional<std::string>();
    });
}

// The first key stored wins: a later call leaves it in place and gets it back in place of its own.
// Callers must go on with the returned key, not the one they passed, so that servers starting
// together on one file agree.
base::Result<std::string> GameStore::keepIssuerKey(const std::string& pem) {
    return db_->write([&](SqliteConnection& c) -> base::Result<std::string> {
        {
            auto insert = c.statement("INSERT INTO issuer_key(id, pem) VALUES(1, ?1) ON CONFLICT(id) DO NOTHING");
            if (!insert) return insert.error();
            if (auto r = insert->bind(1, pem).run(); !r) return r.error();
        }
        auto st = c.statement("SELECT pem FROM issuer_key");
        if (!st) return st.error();
        if (st->next()) return st->text(0);
        if (auto s = st->status(); !s) return s.error();
        return base::Error{"the issuer key went missing"};
    });
}

}  // namespace server::storage
