#pragma once
// The backend's records: who owns which game name and uploaded file name, which games are listed
// and in what order, and the play and like counters. The server reaches them only through this
// interface; GameStore (game_store.h) keeps them in SQLite.
//
// Contract shared by every implementation (tests/server/records_contract_test.cpp runs it):
// - each operation is one transaction: it happens whole or not at all, and operations from many
//   threads (or processes sharing the records) never lose one another's changes;
// - a name has at most one owner; e-mails compare without regard to ASCII case;
// - game names and uploaded file names are claimed apart;
// - the listing orders games by publication (a number that only grows, republishing takes a new
//   one), then by name; listVersion() changes with every change of the listing;
// - plays and likes are counted for listed games only: any other name is refused without a row;
// - a store that cannot be reached answers errors with code kUnavailableStatus, so that a route
//   can tell the client to come back later; it recovers by itself once the store is back.
// Threads: any thread. Failures of the store come back as base::Result errors, never thrown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "server/storage/store_status.h"
#include "server/storage/cloud_records.h"
#include "server/storage/store_status.h"
#include "server/storage/stored_bytes.h"

namespace server::storage {


struct GameEntry {
    std::string gamename;
    std::string username;  // the owner's e-mail
    std::int64_t seq = 0;  // its place in publication order (greater is newer)
    std::string author;    // the display name the publisher's token carried; "" for none
};

// Who publishes a game: the account, and the name it shows to other players.
struct Publisher {
    std::string email;
    std::string displayName;  // "" when the token held none
};

// Where a page of the listing ends: the last entry it holds. The next page starts after it.
struct ListCursor {
    std::int64_t seq = 0;
    std::string name;

    // "SEQ.NAME", for a query parameter (percent-encode it there; names may hold any byte).
    std::string text() const;
    // nullopt for text that text() cannot have made.
    static std::optional<ListCursor> parse(std::string_view text);
};

struct ListPage {
    std::vector<GameEntry> games;
    std::optional<ListCursor> next;  // set when more entries may follow
};

inline constexpr std::size_t kMaxListPage = 100;

struct Counts {
    std::int64_t plays = 0;
    std::int64_t likes = 0;
};

// What an increment did.
enum class Counted {
    counted,
    notListed,  // the name is not a listed game: nothing was counted, no row was made
};

enum class Claim {
    claimed,       // the name was free and now belongs to the e-mail
    owned,         // the e-mail already owned it
    takenByOther,  // another e-mail owns it; nothing changed
};

class Records {
public:
    virtual ~Records() = default;

    virtual base::Result<Claim> claimGame(const std::string& name, const std::string& email) = 0;
    // Claims the name like claimGame and, when the e-mail owns it, puts it at the head of the list
    // with the publisher's display name (a later publication replaces it).
    virtual base::Result<Claim> publishGame(const std::string& name, const Publisher& by) = 0;
    // For publishers without a display name (sample games, tools).
    base::Result<Claim> publishGame(const std::string& name, const std::string& email) {
        return publishGame(name, Publisher{email, {}});
    }
    virtual base::Result<Claim> claimUpload(const std::string& fileName, const std::string& email) = 0;

    // Listed games, newest publication first; with owner, only that owner's games.
    virtual base::Result<std::vector<GameEntry>> listGames(const std::optional<std::string>& owner) = 0;
    // A number that differs after every change of the listing (a publication); one cheap read, for
    // caches of the listing to tell whether they are stale.
    virtual base::Result<std::int64_t> listVersion() = 0;
    // Up to limit (at most kMaxListPage; 0 means kMaxListPage) listed games after the cursor (from
    // the newest without one), newest first; with owner, only that owner's games (any case). Served
    // by an index on either form, so a page costs the same however long the list is.
    virtual base::Result<ListPage> listPage(const std::optional<ListCursor>& after, std::size_t limit,
                                            const std::optional<std::string>& owner) = 0;
    // The page just newer than the cursor: up to limit (as listPage) listed games newer than it,
    // the oldest of them right after it, newest first; "Newer" on a paged list. Here `next` is the
    // newest of them while still newer games follow (the cursor for the next listNewer), unset
    // when these are the newest.
    virtual base::Result<ListPage> listNewer(const ListCursor& before, std::size_t limit) = 0;
    // The listed game of that name, or nullopt.
    virtual base::Result<std::optional<GameEntry>> findGame(const std::string& name) = 0;
    // Listed games whose name holds text (ASCII letters in any case), newest first, at most limit
    // (at most kMaxListPage). It reads the whole listing: for a search box, not for pages.
    virtual base::Result<std::vector<GameEntry>> searchGames(const std::string& text, std::size_t limit) = 0;

    // Each adds one, atomically, to a listed game.
    virtual base::Result<Counted> addPlay(const std::string& name) = 0;
    virtual base::Result<Counted> addLike(const std::string& name) = 0;
    // Zero counts for a game never played or liked.
    virtual base::Result<Counts> counts(const std::string& name) = 0;
    // The counts of each name, in the same order, for a page of games. By default one counts()
    // each; a store that can read them in one go does.
    virtual base::Result<std::vector<Counts>> countsOf(const std::vector<std::string>& names) {
        std::vector<Counts> out;
        out.reserve(names.size());
        for (const auto& name : names) {
            auto one = counts(name);
            if (!one) return one.error();
            out.push_back(*one);
        }
        return out;
    }

    // The dev issuer's private key (PEM) kept in the records for every server that shares them;
    // nullopt while none is kept.
    virtual base::Result<std::optional<std::string>> issuerKey() = 0;
    // Keeps pem unless a key is kept already; gives the key kept, so that of servers that start
    // together all use the first one stored.
    virtual base::Result<std::string> keepIssuerKey(const std::string& pem) = 0;

    // The total of stored bytes when the records keep it for every server that shares them; null
    // when each server counts its own (StoredBytes alone). Lives as long as the records.
    virtual StoredTotal* sharedStoredTotal() = 0;
    // The cloud routes' records when these records keep them too (for servers that share them);
    // null when the cloud keeps its own beside these. Lives as long as the records.
    virtual CloudRecords* cloudRecords() = 0;
};

}  // namespace server::storage
