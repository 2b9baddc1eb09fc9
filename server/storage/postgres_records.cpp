/*
 * Keeps the records in PostgreSQL; each operation runs as a function that borrows a pool
 * connection for its length. Lookups and counters are single statements, while claims,
 * publications, object changes and leaf changes open a PgTransaction, so returning early with an
 * error or a refusal undoes what was done. Servers sharing the database are put in order by row
 * locks and advisory locks held until commit. Listings sort by a sequence number taken at
 * publication, leaves by a path whose subtree is one byte range, and a leaf change adjusts the
 * stored-bytes total in its own transaction.
 */
#include "server/storage/postgres_records.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"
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
    // 1 -> 2: the cloud's object metadata and the JSON database, one row per leaf keyed by its path.
    "CREATE TABLE objects(bucket text COLLATE \"C\" NOT NULL, name text COLLATE \"C\" NOT NULL,"
    " file text NOT NULL, size bigint NOT NULL, content_type text NOT NULL, md5 text NOT NULL,"
    " token text NOT NULL, generation bigint NOT NULL, created_ms bigint NOT NULL, updated_ms bigint NOT NULL,"
    " owner text NOT NULL DEFAULT '', PRIMARY KEY(bucket, name));"
    "CREATE TABLE db_leaves(path text COLLATE \"C\" PRIMARY KEY, value text NOT NULL, owner text NOT NULL DEFAULT '');",
    // 2 -> 3: the display name a game was published under, for pages that show its author
    // without the e-mail.
    "ALTER TABLE listings ADD COLUMN author text NOT NULL DEFAULT '';",
};

// The two statements of one kind of claim, run by claimOn(). Both kinds must keep the same shape:
// insert takes name, owner, lowered owner and time in that order, and owner takes the name and
// gives back the lowered owner.
struct ClaimStatements {
    PgStatement insert;
    PgStatement owner;
};
// Games and uploads are claimed in tables of their own, so a file and a game may bear the same
// name without one blocking the other.
const ClaimStatements kGameClaims = {
    {"claim_game",
     "INSERT INTO claims(name, owner, owner_key, claimed_at) VALUES($1, $2, $3, $4) ON CONFLICT(name) DO NOTHING"},
    {"game_owner", "SELECT owner_key FROM claims WHERE name = $1"}};
// The statement names differ from those of the game claims because both kinds run on the same
// connections, where a name stands for one SQL text.
const ClaimStatements kUploadClaims = {
    {"claim_upload",
     "INSERT INTO uploads(name, owner, owner_key, stored_at) VALUES($1, $2, $3, $4) ON CONFLICT(name) DO NOTHING"},
    {"upload_owner", "SELECT owner_key FROM uploads WHERE name = $1"}};

// Within a transaction. Under READ COMMITTED each statement sees what committed before it, so
// after an insert that found the name taken (it waits for a racing claimer to commit or roll
// back) the owner is there to read.
base::Result<Claim> claimOn(PgConnection& c, const ClaimStatements& sql, const std::string& name,
                            const std::string& email) {
    // Ownership is compared on this lowered form, while the spelling given at the first claim is
    // stored beside it for display in lists. Two spellings that differ only in ASCII case are the
    // same owner.
    const std::string key = base::asciiLowered(email);
    const std::string insert[] = {name, email, key, std::to_string(base::unixSeconds())};
    auto inserted = c.run(sql.insert, insert);
    if (!inserted) return inserted.error();
    // ON CONFLICT DO NOTHING touches no row when the name exists, so a count above zero means this
    // call made the claim.
    if (inserted->affected() > 0) return Claim::claimed;
    const std::string which[] = {name};
    auto owner = c.run(sql.owner, which);
    if (!owner) return owner.error();
    // The insert has just found the name taken, so a missing row here means the claim vanished
    // between the two statements. That is reported as an error rather than read as a free name.
    if (owner->size() != 1) return base::Error{"a claimed name has no owner"};
    return owner->text(0, 0) == key ? Claim::owned : Claim::takenByOther;
}

base::Result<Claim> claimInTransaction(PgPool& pool, const ClaimStatements& sql, const std::string& name,
                                       const std::string& email) {
    // The wrapper for callers that need nothing but the claim. publishGame() calls claimOn()
    // inside its own transaction instead, so that claim and listing commit together or not at all.
    return pool.run([&](PgConnection& c) -> base::Result<Claim> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        auto claim = claimOn(c, sql, name, email);
        // An error leaves through here with the transaction still open, and its destructor rolls
        // back.
        if (!claim) return claim;
        if (auto r = tx->commit(); !r) return r.error();
        return claim;
    });
}

// Turns the rows of a listing statement into entries in the order the statement gave them. The
// columns are read by position, so a new listing statement must select them in the same order.
std::vector<GameEntry> entries(const PgRows& rows) {
    std::vector<GameEntry> games;
    games.reserve(static_cast<std::size_t>(rows.size()));
    // Every listing statement reads name, owner, seq, author in that order.
    for (int i = 0; i < rows.size(); ++i)
        games.push_back({rows.text(i, 0), rows.text(i, 1), rows.integer(i, 2), rows.text(i, 3)});
    return games;
}

// One statement, its own transaction: the row is made or counted only when the game is listed.
base::Result<Counted> increment(PgPool& pool, const PgStatement& sql, const std::string& name) {
    // Shared by addPlay() and addLike(). Their INSERT selects from listings, so an unlisted name
    // yields no row to insert and nothing is touched. For a listed game either the insert or the
    // conflict update touches one row.
    return pool.run([&](PgConnection& c) -> base::Result<Counted> {
        const std::string params[] = {name};
        auto r = c.run(sql, params);
        if (!r) return r.error();
        // Zero rows is an answer, not a failure: the caller learns that the game is not listed.
        return r->affected() > 0 ? Counted::counted : Counted::notListed;
    });
}

// Writes an unsigned count as a parameter that PostgreSQL's signed bigint can hold. Anything above
// 9223372036854775807 is capped to it, so a limit of the largest uint64 means "as much as bigint
// can count" instead of failing the cast.
std::string bigint(std::uint64_t v) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return std::to_string(v > kMax ? kMax : v);
}

constexpr const char* kObjectColumns =
    "bucket, name, file, size, content_type, md5, token, generation, created_ms, updated_ms, owner";

// Reads one row selected with kObjectColumns. The numbers are positions in that list, so a column
// added or moved there must be followed here, and also where the owner is read directly as column
// 10.
ObjectRow objectRow(const PgRows& rows, int i) {
    ObjectRow row;
    row.bucket = rows.text(i, 0);
    row.name = rows.text(i, 1);
    row.file = rows.text(i, 2);
    row.size = rows.integer(i, 3);
    row.contentType = rows.text(i, 4);
    row.md5Hash = rows.text(i, 5);
    row.downloadToken = rows.text(i, 6);
    row.generation = rows.integer(i, 7);
    row.createdMs = rows.integer(i, 8);
    row.updatedMs = rows.integer(i, 9);
    row.owner = rows.text(i, 10);
    return row;
}

// The least text above every text that starts with prefix, in byte order (which is code point
// order for UTF-8): the prefix with its last code point below U+10FFFF stepped up by one, what
// follows it dropped. nullopt when there is none (an empty prefix, or one of U+10FFFF only).
std::optional<std::string> prefixEnd(const std::string& prefix) {
    // Worked on as code points rather than bytes, because the bound is sent as a text parameter
    // and must itself be valid UTF-8. Stepping up the last byte could leave a broken sequence.
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < prefix.size();) {
        const auto b = static_cast<unsigned char>(prefix[i]);
        // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four. The loop below also stops at the end of the prefix, so
        // a sequence cut short is not read past its end.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < prefix.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(prefix[i + static_cast<std::size_t>(k)]) & 0x3F);
        points.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    while (!points.empty() && points.back() >= 0x10FFFF) points.pop_back();
    // Nothing is left that could be stepped up, so no text bounds the prefix from above and
    // callers must leave the upper condition out.
    if (points.empty()) return std::nullopt;
    char32_t& last = points.back();
    // "img/" becomes "img0", and "a" followed by U+10FFFF becomes "b". U+D7FF steps to U+E000,
    // since the surrogates between them have no UTF-8 form.
    last = last + 1 == 0xD800 ? 0xE000 : last + 1;
    std::string out;
    for (char32_t cp : points) base::appendUtf8(out, cp);
    return out;
}

// Says whether a writer may change an object with this stored owner. No writer means no ownership
// check, and an object stored without an owner is open to every writer. Otherwise the two must
// match exactly, case included. lockLeavesFor() applies the same rule to leaves in SQL.
bool mayChange(const Writer& writer, const std::string& storedOwner) {
    return !writer || storedOwner.empty() || storedOwner == *writer;
}

// Statements more than one operation runs. Prepared statements are known by name on each
// connection, so one name must never stand for two texts.
constexpr PgStatement kShrink{"stored_shrink", "UPDATE stored_bytes SET used = GREATEST(used - $1::bigint, 0)"};
// Run by both issuerKey() and keepIssuerKey(), hence one shared constant: the name is prepared
// once per connection and must keep this text.
constexpr PgStatement kKey{"issuer_key", "SELECT pem FROM issuer_key"};

// The leaves at a path and below it: [path + "/", path + "0") since "0" is the byte after "/".
constexpr const char* kSubtreeWhere = " WHERE path = $1 OR (path >= $2 AND path < $3)";

}  // namespace

// The version a database has once all migrations ran. It follows the length of kMigrations, so
// appending an entry raises it without another edit.
int PostgresRecords::newestSchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

base::Result<std::unique_ptr<PostgresRecords>> PostgresRecords::open(const PgOptions& options) {
    // The migrations are applied before the pool is handed over, so every statement below may
    // count on the newest tables. A database with a newer schema is refused here.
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

// Claims the name if it is free, then lists the game or moves its listing to the top. Claim, list
// version and listing commit together, so a reader never sees a new version without the listing
// that caused it. The result tells a first claim from a game the publisher already owned.
base::Result<Claim> PostgresRecords::publishGame(const std::string& name, const Publisher& by) {
    const std::string& email = by.email;
    // An UPDATE rather than a sequence, because a rolled-back publication must not move the
    // version. The row lock it takes lasts until commit and is what makes publications take turns.
    static constexpr PgStatement kBump{"bump_list_version", "UPDATE list_version SET version = version + 1"};
    // The owner is copied from the claim, not from the publisher's current spelling. Publishing
    // again gives the row a fresh number and author and leaves its owner alone. Numbers taken from
    // listing_seq are not given back on rollback, so gaps are normal and only their order counts.
    static constexpr PgStatement kList{
        "list_game",
        "INSERT INTO listings(name, seq, owner, owner_key, author)"
        " SELECT name, nextval('listing_seq'), owner, owner_key, $2 FROM claims WHERE name = $1"
        " ON CONFLICT(name) DO UPDATE SET seq = excluded.seq, author = excluded.author"};
    return pool_->run([&](PgConnection& c) -> base::Result<Claim> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        auto claim = claimOn(c, kGameClaims, name, email);
        // Another owner's name ends the call before the version is touched, and the transaction
        // rolls back. Claim::owned goes on, which is how a game is published again.
        if (!claim || *claim == Claim::takenByOther) return claim;
        // The version row first: publications take turns from here to their commit, so their
        // numbers (taken next) grow in the order they become visible.
        if (auto r = c.run(kBump); !r) return r.error();
        const std::string params[] = {name, by.displayName};
        if (auto r = c.run(kList, params); !r) return r.error();
        if (auto r = tx->commit(); !r) return r.error();
        return claim;
    });
}

// Gives all listings, or those of one owner, newest first and without a limit. listPage() is the
// bounded form with the same order.
base::Result<std::vector<GameEntry>> PostgresRecords::listGames(const std::optional<std::string>& owner) {
    static constexpr PgStatement kAll{"list_all",
                                      "SELECT name, owner, seq, author FROM listings ORDER BY seq DESC, name DESC"};
    static constexpr PgStatement kByOwner{
        "list_by_owner", "SELECT name, owner, seq, author FROM listings WHERE owner_key = $1 ORDER BY seq DESC, name DESC"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::vector<GameEntry>> {
        // Stays empty for kAll, which takes no parameters; the number of values sent must match
        // the statement chosen below.
        std::vector<std::string> params;
        if (owner) params.push_back(base::asciiLowered(*owner));
        auto rows = c.run(owner ? kByOwner : kAll, params);
        if (!rows) return rows.error();
        return entries(*rows);
    });
}

// Reads the number publishGame() raises by one per committed publication, so an unchanged value
// means that no publication has been committed since the last look.
base::Result<std::int64_t> PostgresRecords::listVersion() {
    static constexpr PgStatement kVersion{"list_version", "SELECT version FROM list_version"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::int64_t> {
        auto rows = c.run(kVersion);
        if (!rows) return rows.error();
        // The first migration inserts this row and publishing updates it in place, so its absence
        // is reported rather than taken as version 0.
        if (rows->size() != 1) return base::Error{"the list version is missing"};
        return rows->integer(0, 0);
    });
}

base::Result<ListPage> PostgresRecords::listPage(const std::optional<ListCursor>& after, std::size_t limit,
                                                 const std::optional<std::string>& owner) {
    // Zero asks for the largest page, and larger requests are cut to it. The clamped value is also
    // what the full-page test below compares with.
    if (limit == 0 || limit > kMaxListPage) limit = kMaxListPage;
    // Row values keep the keyset condition one range of the index.
    static constexpr PgStatement kSql[2][2] = {
        {{"page_all", "SELECT name, owner, seq, author FROM listings ORDER BY seq DESC, name DESC LIMIT $1"},
         {"page_all_after",
          "SELECT name, owner, seq, author FROM listings WHERE (seq, name) < ($2::bigint, $3::text)"
          " ORDER BY seq DESC, name DESC LIMIT $1"}},
        {{"page_owner",
          "SELECT name, owner, seq, author FROM listings WHERE owner_key = $2 ORDER BY seq DESC, name DESC LIMIT $1"},
         {"page_owner_after",
          "SELECT name, owner, seq, author FROM listings WHERE owner_key = $4 AND (seq, name) < ($2::bigint, $3::text)"
          " ORDER BY seq DESC, name DESC LIMIT $1"}}};
    return pool_->run([&](PgConnection& c) -> base::Result<ListPage> {
        // The order of the pushes must match the numbering in kSql: the limit is $1, a cursor
        // takes $2 and $3, and the owner comes last, as $2 without a cursor and $4 with one.
        std::vector<std::string> params = {std::to_string(limit)};
        if (after) {
            params.push_back(std::to_string(after->seq));
            params.push_back(after->name);
        }
        if (owner) params.push_back(base::asciiLowered(*owner));
        // The first index picks by owner, the second by cursor. An owner with no cursor, for
        // example, runs kSql[1][0], "page_owner".
        auto rows = c.run(kSql[owner ? 1 : 0][after ? 1 : 0], params);
        if (!rows) return rows.error();
        ListPage page;
        page.games = entries(*rows);
        // A full page gets a cursor at its last row without checking that more follow. With 20
        // games and a limit of 10, the second page still carries one, and the third comes back
        // empty and without a cursor, which ends the walk.
        if (page.games.size() == limit) page.next = ListCursor{page.games.back().seq, page.games.back().gamename};
        return page;
    });
}

// Walks the other way from listPage(), from a known entry towards newer ones. The rows are read
// oldest first so that LIMIT keeps those nearest the cursor; newest first would skip the ones
// between when more than a page is waiting.
base::Result<ListPage> PostgresRecords::listNewer(const ListCursor& before, std::size_t limit) {
    if (limit == 0 || limit > kMaxListPage) limit = kMaxListPage;
    static constexpr PgStatement kNewer{
        "page_newer",
        "SELECT name, owner, seq, author FROM listings WHERE (seq, name) > ($2::bigint, $3::text)"
        " ORDER BY seq ASC, name ASC LIMIT $1"};
    return pool_->run([&](PgConnection& c) -> base::Result<ListPage> {
        // One more than asked tells whether newer ones follow.
        const std::string params[] = {std::to_string(limit + 1), std::to_string(before.seq), before.name};
        auto rows = c.run(kNewer, params);
        if (!rows) return rows.error();
        ListPage page;
        page.games = entries(*rows);
        const bool newerFollow = page.games.size() > limit;
        // The extra row is the newest one read. It only proved that more follow and will be the
        // first beyond the cursor next time, so it is dropped before the order is turned round.
        if (newerFollow) page.games.pop_back();
        std::reverse(page.games.begin(), page.games.end());
        // With a limit of 2 and entries numbered 5, 6 and 7 above the cursor, 7 is dropped, the
        // page is 6, 5 and the next cursor is at 6. Continuing from there finds 7.
        if (newerFollow) page.next = ListCursor{page.games.front().seq, page.games.front().gamename};
        return page;
    });
}

// Looks among the listings, not the claims, so a name that is claimed but was never published
// gives an empty optional. Names match exactly, case included.
base::Result<std::optional<GameEntry>> PostgresRecords::findGame(const std::string& name) {
    static constexpr PgStatement kFind{"find_game", "SELECT name, owner, seq, author FROM listings WHERE name = $1"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::optional<GameEntry>> {
        const std::string params[] = {name};
        auto rows = c.run(kFind, params);
        if (!rows) return rows.error();
        auto games = entries(*rows);
        if (games.empty()) return std::optional<GameEntry>();
        return std::optional<GameEntry>(std::move(games.front()));
    });
}

base::Result<std::vector<GameEntry>> PostgresRecords::searchGames(const std::string& text, std::size_t limit) {
    // The same clamp as in listPage(), but the result has no cursor: matches beyond the limit are
    // not reported.
    if (limit == 0 || limit > kMaxListPage) limit = kMaxListPage;
    // strpos on ASCII-lowered text, as SQLite's instr(lower()) does: no pattern characters, and
    // letters beyond ASCII compare as they are whatever the database's locale.
    static constexpr PgStatement kSearch{
        "search_games",
        "SELECT name, owner, seq, author FROM listings"
        " WHERE strpos(translate(name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'), $2) > 0"
        " ORDER BY seq DESC, name DESC LIMIT $1"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::vector<GameEntry>> {
        // Both sides must be lowered alike: translate() handles the stored name in SQL and
        // asciiLowered() the text sought. The search examines the names themselves, since no index
        // helps with a match in the middle.
        const std::string params[] = {std::to_string(limit), base::asciiLowered(text)};
        auto rows = c.run(kSearch, params);
        if (!rows) return rows.error();
        return entries(*rows);
    });
}

// The first play inserts the row with plays at 1 and likes at their default of 0; later ones add
// to the stored number within the statement. Calls that arrive together wait for each other's row
// and none is lost.
base::Result<Counted> PostgresRecords::addPlay(const std::string& name) {
    static constexpr PgStatement kPlay{"add_play",
                                       "INSERT INTO counters(name, plays) SELECT name, 1 FROM listings WHERE name = $1"
                                       " ON CONFLICT(name) DO UPDATE SET plays = counters.plays + 1"};
    return increment(*pool_, kPlay, name);
}

// Works as addPlay() does on the other column, and the two share one row per game. Whichever comes
// first makes the row, and the other then takes the conflict branch.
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
        // The row is made by the first play or like, so a missing one is the normal state of a new
        // game. Unlisted names look the same here, because listings are not consulted.
        if (rows->size() == 0) return Counts{};
        return Counts{rows->integer(0, 0), rows->integer(0, 1)};
    });
}

// Gives one Counts per name, in the order asked, from a single query. Rows come back in no fixed
// order and names without counters are absent, so the results are placed by name into a vector
// sized beforehand.
base::Result<std::vector<Counts>> PostgresRecords::countsOf(const std::vector<std::string>& names) {
    static constexpr PgStatement kCountsOf{"counts_of",
                                           "SELECT name, plays, likes FROM counters WHERE name = ANY($1::text[])"};
    std::vector<Counts> out(names.size());
    if (names.empty()) return out;
    // An array literal, each element quoted with its quotes and backslashes escaped; it travels
    // as a bound parameter, never as SQL.
    std::string array = "{";
    // The names a"b and c give {"a\"b","c"}. The quotes keep commas, braces, an empty name and the
    // word NULL as plain element text.
    for (const auto& name : names) {
        // The size passes 1 once the first element is in, so the comma goes before every element
        // but the first.
        if (array.size() > 1) array += ',';
        array += '"';
        for (char ch : name) {
            if (ch == '"' || ch == '\\') array += '\\';
            array += ch;
        }
        array += '"';
    }
    array += '}';
    return pool_->run([&](PgConnection& c) -> base::Result<std::vector<Counts>> {
        const std::string params[] = {array};
        auto rows = c.run(kCountsOf, params);
        if (!rows) return rows.error();
        for (int r = 0; r < rows->size(); ++r) {
            const std::string name = rows->text(r, 0);
            // The scan does not stop at the first match, because a name asked for twice must be
            // filled in both places. Its cost is rows times names, which suits lists of about a
            // page.
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == name) out[i] = Counts{rows->integer(r, 1), rows->integer(r, 2)};
        }
        return out;
    });
}

base::Result<std::optional<std::string>> PostgresRecords::issuerKey() {
    return pool_->run([&](PgConnection& c) -> base::Result<std::optional<std::string>> {
        auto rows = c.run(kKey);
        if (!rows) return rows.error();
        // No key kept yet is an ordinary answer, given as an empty optional, so that the caller
        // can tell it from a failed read.
        if (rows->size() == 0) return std::optional<std::string>();
        return std::optional<std::string>(rows->text(0, 0));
    });
}

// Stores a key if none is kept and returns the one that is, which may be another server's. Callers
// must go on with the returned key and not the one they passed, or servers sharing the database
// would disagree.
base::Result<std::string> PostgresRecords::keepIssuerKey(const std::string& pem) {
    // One statement: the row inserted, or the one that won, whichever is there after it.
    static constexpr PgStatement kKeep{"keep_issuer_key",
                                       "INSERT INTO issuer_key(id, pem) VALUES(1, $1) ON CONFLICT(id) DO NOTHING"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::string> {
        const std::string params[] = {pem};
        if (auto r = c.run(kKeep, params); !r) return r.error();
        // Read after the insert has finished. If another server was inserting the same row, the
        // insert waited for it, so its committed key is visible to this second statement.
        auto rows = c.run(kKey);
        if (!rows) return rows.error();
        if (rows->size() != 1) return base::Error{"the issuer key went missing"};
        return rows->text(0, 0);
    });
}

base::Result<std::optional<ObjectRow>> PostgresRecords::object(const std::string& bucket, const std::string& name) {
    // The statement keeps a pointer into this string, so both are static. The text is put together
    // once, on the first call, and then lives as long as the program.
    static const std::string kSql =
        std::string("SELECT ") + kObjectColumns + " FROM objects WHERE bucket = $1 AND name = $2";
    static const PgStatement kObject{"object", kSql.c_str()};
    return pool_->run([&](PgConnection& c) -> base::Result<std::optional<ObjectRow>> {
        const std::string params[] = {bucket, name};
        auto rows = c.run(kObject, params);
        if (!rows) return rows.error();
        if (rows->size() == 0) return std::optional<ObjectRow>();
        return std::optional<ObjectRow>(objectRow(*rows, 0));
    });
}

base::Result<CloudRecords::PutObject> PostgresRecords::putObject(const ObjectRow& row, const Writer& writer) {
    // Uploads of one object take turns from the lock on its name to their commit (a new object
    // has no row to lock yet), so each sees the row it replaces, whose blob is then removed.
    static constexpr PgStatement kLock{"lock_object",
                                       "SELECT pg_advisory_xact_lock(hashtextextended($1 || '/' || $2, 0))"};
    static const std::string kOldSql =
        std::string("SELECT ") + kObjectColumns + " FROM objects WHERE bucket = $1 AND name = $2";
    static const PgStatement kOld{"object_to_replace", kOldSql.c_str()};
    static constexpr PgStatement kPut{
        "put_object",
        "INSERT INTO objects(bucket, name, file, size, content_type, md5, token, generation, created_ms, updated_ms,"
        " owner) VALUES($1, $2, $3, $4::bigint, $5, $6, $7, $8::bigint, $9::bigint, $10::bigint, $11)"
        " ON CONFLICT(bucket, name) DO UPDATE SET file = excluded.file, size = excluded.size,"
        " content_type = excluded.content_type, md5 = excluded.md5, generation = excluded.generation,"
        " updated_ms = excluded.updated_ms, owner = excluded.owner"};
    return pool_->run([&](PgConnection& c) -> base::Result<PutObject> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        const std::string key[] = {row.bucket, row.name};
        if (auto locked = c.run(kLock, key); !locked) return locked.error();
        // A separate statement after the lock: under READ COMMITTED it takes a new snapshot, so it
        // sees what the upload that held the lock before has committed.
        auto old = c.run(kOld, key);
        if (!old) return old.error();
        PutObject out;
        // Column 10 is the owner. With no stored row there is nobody to ask, and any writer may
        // create the object.
        if (old->size() == 1 && !mayChange(writer, old->text(0, 10))) {
            out.change = Change::notOwner;
            return out;
        }
        out.stored = row;
        // Edited in place, so the caller gets back the metadata as written, which may differ from
        // the row passed in.
        ObjectRow& meta = out.stored;
        if (old->size() == 1) {
            out.replaced = objectRow(*old, 0);
            // An upload that names no owner keeps the stored one. The download token and creation
            // time are carried over as well, so links made with the token go on working after a
            // replacement.
            if (meta.owner.empty()) meta.owner = out.replaced->owner;
            meta.downloadToken = out.replaced->downloadToken;
            meta.createdMs = out.replaced->createdMs;
            // Keeps generations growing even if the caller's number is behind: over a stored 7, a
            // new 5 becomes 8, while a new 9 stays 9.
            if (out.replaced->generation >= meta.generation) meta.generation = out.replaced->generation + 1;
        }
        // Must follow the order of $1 to $11 in kPut. On a conflict that statement leaves token
        // and created_ms alone, which agrees with the values carried over above.
        const std::string params[] = {meta.bucket,
                                      meta.name,
                                      meta.file,
                                      std::to_string(meta.size),
                                      meta.contentType,
                                      meta.md5Hash,
                                      meta.downloadToken,
                                      std::to_string(meta.generation),
                                      std::to_string(meta.createdMs),
                                      std::to_string(meta.updatedMs),
                                      meta.owner};
        if (auto r = c.run(kPut, params); !r) return r.error();
        // The replaced row is handed out only after this succeeds. Removing its blob before the
        // commit could leave a stored row pointing at a missing file.
        if (auto r = tx->commit(); !r) return r.error();
        return out;
    });
}

base::Result<CloudRecords::Removed> PostgresRecords::removeObject(const std::string& bucket, const std::string& name,
                                                                  const Writer& writer) {
    // FOR UPDATE holds the row until commit, so the owner that is checked is still the owner when
    // the row is deleted.
    static const std::string kSql =
        std::string("SELECT ") + kObjectColumns + " FROM objects WHERE bucket = $1 AND name = $2 FOR UPDATE";
    static const PgStatement kLocked{"object_to_remove", kSql.c_str()};
    static constexpr PgStatement kRemove{"remove_object", "DELETE FROM objects WHERE bucket = $1 AND name = $2"};
    return pool_->run([&](PgConnection& c) -> base::Result<Removed> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        const std::string params[] = {bucket, name};
        auto rows = c.run(kLocked, params);
        if (!rows) return rows.error();
        Removed out;
        // Nothing to remove is not an error; the result simply has no row, and the transaction
        // rolls back with nothing done.
        if (rows->size() == 0) return out;
        if (!mayChange(writer, rows->text(0, 10))) {
            out.change = Change::notOwner;
            return out;
        }
        if (auto r = c.run(kRemove, params); !r) return r.error();
        if (auto r = tx->commit(); !r) return r.error();
        // The row was fetched before the delete and lives in the client's result, so it can still
        // be read. It tells the caller which stored file the removed object used.
        out.row = objectRow(*rows, 0);
        return out;
    });
}

// Gives up to limit names in byte order, starting from a page mark and held within a prefix. The
// prefix becomes a range rather than a LIKE pattern, so "%" and "_" in it have no special meaning
// and the primary key can serve the range.
base::Result<std::vector<std::string>> PostgresRecords::objectNames(const std::string& bucket,
                                                                    const std::string& prefix,
                                                                    const std::string& after, std::size_t limit) {
    // [inclusive lower bound][upper bound]
    static constexpr PgStatement kSql[2][2] = {
        {{"object_names_after_open",
          "SELECT name FROM objects WHERE bucket = $1 AND name > $2 AND name >= $3 ORDER BY name LIMIT $4::bigint"},
         {"object_names_after",
          "SELECT name FROM objects WHERE bucket = $1 AND name > $2 AND name >= $3 AND name < $4"
          " ORDER BY name LIMIT $5::bigint"}},
        {{"object_names_from_open",
          "SELECT name FROM objects WHERE bucket = $1 AND name >= $2 AND name >= $3 ORDER BY name LIMIT $4::bigint"},
         {"object_names_from",
          "SELECT name FROM objects WHERE bucket = $1 AND name >= $2 AND name >= $3 AND name < $4"
          " ORDER BY name LIMIT $5::bigint"}}};
    // A page mark may end in a 0xFF byte, meaning after every name that starts with what comes
    // before it; PostgreSQL text holds UTF-8 only, so that becomes "from the next such prefix".
    std::string from = after;
    // Says whether the lower bound itself belongs to the result. An ordinary mark is the last name
    // already given and is left out; a bound made by prefixEnd() is a possible name not yet seen.
    bool inclusive = false;
    if (const auto ff = after.find('\xff'); ff != std::string::npos) {
        // A mark of "a/" followed by 0xFF becomes "from a0 on", since "a0" is the least text above
        // everything that starts with "a/". Whatever follows the first 0xFF is ignored.
        const auto next = prefixEnd(after.substr(0, ff));
        // No text lies above such a prefix, so there is no next page and the database need not be
        // asked.
        if (!next) return std::vector<std::string>();
        from = *next;
        inclusive = true;
    }
    return pool_->run([&](PgConnection& c) -> base::Result<std::vector<std::string>> {
        const auto end = prefixEnd(prefix);
        std::vector<std::string> params = {bucket, from, prefix};
        // The upper bound takes $4 and moves the limit to $5. Without one, as for an empty prefix,
        // the limit is $4, so the statement chosen below must agree with what was pushed.
        if (end) params.push_back(*end);
        params.push_back(std::to_string(limit));
        auto rows = c.run(kSql[inclusive ? 1 : 0][end ? 1 : 0], params);
        if (!rows) return rows.error();
        std::vector<std::string> names;
        for (int i = 0; i < rows->size(); ++i) names.push_back(rows->text(i, 0));
        return names;
    });
}

// Lists the stored file and size of every object in all buckets, in no fixed order. The whole
// table is held in memory at once.
base::Result<std::vector<StoredFile>> PostgresRecords::objectFiles() {
    static constexpr PgStatement kFiles{"object_files", "SELECT file, size FROM objects"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::vector<StoredFile>> {
        auto rows = c.run(kFiles);
        if (!rows) return rows.error();
        std::vector<StoredFile> files;
        for (int i = 0; i < rows->size(); ++i) files.push_back({rows->text(i, 0), rows->integer(i, 1)});
        return files;
    });
}

base::Result<CloudRecords::LeavesAt> PostgresRecords::leavesAt(const std::string& path) {
    // One statement, one snapshot: the leaf at the path, or (never both) the leaves below it.
    static const std::string kSql = std::string("SELECT path, value FROM db_leaves") + kSubtreeWhere + " ORDER BY path";
    static const PgStatement kLeaves{"leaves_at", kSql.c_str()};
    return pool_->run([&](PgConnection& c) -> base::Result<LeavesAt> {
        // For "a/b" the range runs from "a/b/" up to, but not including, "a/b0". It takes in
        // "a/b/c" and leaves out the siblings "a/b-x" and "a/bc".
        const std::string params[] = {path, path + "/", path + "0"};
        auto rows = c.run(kLeaves, params);
        if (!rows) return rows.error();
        LeavesAt out;
        for (int i = 0; i < rows->size(); ++i) {
            // The path itself sorts before everything below it, so a leaf there is met on the
            // first row and ends the search.
            if (rows->text(i, 0) == path) {
                out.leaf = rows->text(i, 1);
                out.below.clear();
                return out;
            }
            out.below.emplace_back(rows->text(i, 0), rows->text(i, 1));
        }
        return out;
    });
}

namespace {

// Within a transaction: the bytes of the leaves removed (the subtree at path, and the leaf at each
// of above), gone from the table.
base::Result<std::int64_t> deleteLeaves(PgConnection& c, const std::string& path, const std::vector<std::string>& above) {
    // RETURNING gives the size of each row as it is deleted, so the sum matches what really went.
    // Path and value are counted in bytes, the same measure that replaceLeaves() adds up.
    static const std::string kSubtreeSql = std::string("DELETE FROM db_leaves") + kSubtreeWhere +
                                           " RETURNING octet_length(path) + octet_length(value)";
    static const PgStatement kSubtree{"delete_subtree", kSubtreeSql.c_str()};
    static constexpr PgStatement kLeaf{"delete_leaf",
                                       "DELETE FROM db_leaves WHERE path = $1"
                                       " RETURNING octet_length(path) + octet_length(value)"};
    std::int64_t gone = 0;
    const std::string params[] = {path, path + "/", path + "0"};
    auto rows = c.run(kSubtree, params);
    if (!rows) return rows.error();
    for (int i = 0; i < rows->size(); ++i) gone += rows->integer(i, 0);
    // A value stored at "a" cannot stay once something is written at "a/b", so the caller names
    // those ancestors. An ancestor without a leaf adds nothing.
    for (const auto& a : above) {
        const std::string leaf[] = {a};
        auto removed = c.run(kLeaf, leaf);
        if (!removed) return removed.error();
        for (int i = 0; i < removed->size(); ++i) gone += removed->integer(i, 0);
    }
    return gone;
}

// Within a transaction: waits for the writes of leaves before it (they take turns until their
// commit), then says whether writer may change every leaf at path and below it, and the leaf at
// each of above.
base::Result<bool> lockLeavesFor(PgConnection& c, const std::string& path, const std::vector<std::string>& above,
                                 const Writer& writer) {
    // One lock for the whole tree, not one per path, because a write at a path also touches
    // ancestors and descendants. It is released by the commit or rollback of the caller's
    // transaction.
    static constexpr PgStatement kLock{"lock_leaves", "SELECT pg_advisory_xact_lock(hashtext('plovik-db-leaves'))"};
    static constexpr PgStatement kForeign{
        "foreign_leaves",
        "SELECT 1 FROM db_leaves WHERE (path = $1 OR (path >= $2 AND path < $3)) AND owner <> '' AND owner <> $4"
        " LIMIT 1"};
    static constexpr PgStatement kForeignLeaf{"foreign_leaf",
                                              "SELECT 1 FROM db_leaves WHERE path = $1 AND owner <> '' AND owner <> $2"};
    // Taken first, and as a statement of its own: the queries after it get a fresh snapshot that
    // includes what the previous holder committed.
    if (auto r = c.run(kLock); !r) return r.error();
    // Without a writer there is no ownership to check, but the lock above is still needed to keep
    // the deletes and the byte total in step.
    if (!writer) return true;
    const std::string params[] = {path, path + "/", path + "0", *writer};
    auto foreign = c.run(kForeign, params);
    if (!foreign) return foreign.error();
    // One leaf of another owner refuses the whole change, so a subtree is never replaced in part.
    // Leaves with an empty owner hold nobody back.
    if (foreign->size() > 0) return false;
    for (const auto& a : above) {
        const std::string leaf[] = {a, *writer};
        auto rows = c.run(kForeignLeaf, leaf);
        if (!rows) return rows.error();
        if (rows->size() > 0) return false;
    }
    return true;
}

}  // namespace

// Replaces everything at and below a path with new leaves, in one transaction: lock and check
// owners, delete the old leaves, settle the difference in bytes, insert the new ones. Deleting
// comes first because a new leaf may reuse a path, which is the primary key, and because the bytes
// freed decide how much room is needed.
base::Result<Change> PostgresRecords::replaceLeaves(const std::string& path, const std::vector<std::string>& above,
                                                    const std::vector<Leaf>& leaves, const Writer& writer,
                                                    StoredBytes& bound) {
    // The total is changed below in this database's own table. A bound that counts elsewhere would
    // never hear of these bytes, so it is refused before anything is touched.
    if (bound.shared() != static_cast<StoredTotal*>(this))
        return base::Error{"the bound on stored bytes must count in the records"};
    // Compares by subtraction, as tryAdd() does, so the sum cannot overflow. The row it updates
    // stays locked until commit, and the total changes together with the leaves.
    static constexpr PgStatement kGrow{"stored_grow",
                                       "UPDATE stored_bytes SET used = used + $1::bigint"
                                       " WHERE $1::bigint <= $2::bigint - used"};
    static constexpr PgStatement kInsert{"insert_leaf", "INSERT INTO db_leaves(path, value, owner) VALUES($1, $2, $3)"};
    std::int64_t added = 0;
    for (const auto& [leafPath, leaf] : leaves) added += static_cast<std::int64_t>(leafPath.size() + leaf.size());
    return pool_->run([&](PgConnection& c) -> base::Result<Change> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        auto may = lockLeavesFor(c, path, above, writer);
        if (!may) return may.error();
        if (!*may) return Change::notOwner;
        auto gone = deleteLeaves(c, path, above);
        if (!gone) return gone.error();
        // Only the difference is charged. Replacing 40 bytes by 100 needs room for 60, replacing
        // 100 by 40 gives 60 back, and equal sizes leave the total alone.
        if (added > *gone) {
            const std::string params[] = {std::to_string(added - *gone), bigint(bound.limit())};
            auto grown = c.run(kGrow, params);
            if (!grown) return grown.error();
            // With 950 used of 1000, growing by 60 matches no row, since 60 is more than the 50
            // left. Returning here rolls back, so the leaves deleted above are still there
            // afterwards.
            if (grown->affected() != 1) return base::Error{"the server's storage is full", kStorageFullStatus};
        } else if (*gone > added) {
            const std::string params[] = {std::to_string(*gone - added)};
            if (auto r = c.run(kShrink, params); !r) return r.error();
        }
        // Without a writer the leaves are stored with an empty owner, which lets any later writer
        // change them.
        const std::string owner = writer.value_or(std::string());
        for (const auto& [leafPath, leaf] : leaves) {
            const std::string params[] = {leafPath, leaf, owner};
            if (auto r = c.run(kInsert, params); !r) return r.error();
        }
        if (auto r = tx->commit(); !r) return r.error();
        return Change::done;
    });
}

// The deleting half of replaceLeaves(), under the same lock and owner check. No ancestors are
// passed, since removing a path does not touch a value stored above it.
base::Result<Change> PostgresRecords::removeLeaves(const std::string& path, const Writer& writer, StoredBytes& bound) {
    if (bound.shared() != static_cast<StoredTotal*>(this))
        return base::Error{"the bound on stored bytes must count in the records"};
    return pool_->run([&](PgConnection& c) -> base::Result<Change> {
        auto tx = PgTransaction::begin(c);
        if (!tx) return tx.error();
        auto may = lockLeavesFor(c, path, {}, writer);
        if (!may) return may.error();
        if (!*may) return Change::notOwner;
        auto gone = deleteLeaves(c, path, {});
        if (!gone) return gone.error();
        // A path with no leaves is still reported as done; there are then no bytes to give back.
        if (*gone > 0) {
            const std::string params[] = {std::to_string(*gone)};
            if (auto r = c.run(kShrink, params); !r) return r.error();
        }
        if (auto r = tx->commit(); !r) return r.error();
        return Change::done;
    });
}

base::Result<std::uint64_t> PostgresRecords::leafBytes() {
    // Measured in the table itself, with the same byte count the leaf changes use, rather than
    // read from the running total. SUM over no rows is NULL, which COALESCE turns into 0.
    static constexpr PgStatement kBytes{
        "leaf_bytes", "SELECT COALESCE(SUM(octet_length(path) + octet_length(value)), 0) FROM db_leaves"};
    return pool_->run([&](PgConnection& c) -> base::Result<std::uint64_t> {
        auto rows = c.run(kBytes);
        if (!rows) return rows.error();
        return static_cast<std::uint64_t>(rows->integer(0, 0));
    });
}

// Reserves bytes in the shared total if they fit. Test and addition are one UPDATE, so two servers
// cannot both take the last room: the second waits for the row and tests again against the new
// total.
base::Result<bool> PostgresRecords::tryAdd(std::uint64_t bytes, std::uint64_t limit) {
    // Written so that no sum can pass the range of bigint.
    static constexpr PgStatement kAdd{"stored_add",
                                      "UPDATE stored_bytes SET used = used + $1::bigint"
                                      " WHERE $1::bigint <= $2::bigint - used"};
    return pool_->run([&](PgConnection& c) -> base::Result<bool> {
        const std::string params[] = {bigint(bytes), bigint(limit)};
        auto r = c.run(kAdd, params);
        if (!r) return r.error();
        // With 950 used of 1000, 50 fits and 51 does not. False means the total was left
        // unchanged, while an error means the answer is not known.
        return r->affected() == 1;
    });
}

// Gives back bytes that tryAdd() reserved. Taking away more than is counted stops at 0, which also
// keeps to the table's CHECK that the total is not negative.
base::Result<void> PostgresRecords::subtract(std::uint64_t bytes) {
    return pool_->run([&](PgConnection& c) -> base::Result<void> {
        const std::string params[] = {bigint(bytes)};
        auto r = c.run(kShrink, params);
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
        // The cast loses nothing, because the table's CHECK keeps the stored number at zero or
        // above.
        return static_cast<std::uint64_t>(rows->integer(0, 0));
    });
}

}  // namespace server::storage
