#pragma once
// The backend's records: who owns which game name and uploaded file name, which games are listed
// and in what order, and the play and like counters. The server reaches them only through this
// interface; GameStore (game_store.h) keeps them in SQLite.
//
// Contract shared by every implementation (tests/server/records_contract_test.cpp runs it):
// - each operation is one transaction: it happens whole or not at all, and operations from many
//   threads (or processes sharing the records) never lose one another's changes;
// - a name has at most one owner; e-mails compare without regard to ASCII case;
// - game names and uploaded file names are claimed apart.
// Threads: any thread. Failures of the store come back as base::Result errors, never thrown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace server::storage {

struct GameEntry {
    std::string gamename;
    std::string username;  // the owner's e-mail
};

struct Counts {
    std::int64_t plays = 0;
    std::int64_t likes = 0;
};

// A place in the listing, which goes newest first: publication order (higher is newer), then name.
struct ListPosition {
    std::int64_t order = 0;
    std::string name;
};

// A listed game with its place and counters, as a page holds it.
struct ListedGame {
    std::string gamename;
    std::string username;  // the owner's e-mail
    ListPosition position;
    Counts counts;
};

struct PageQuery {
    std::optional<std::string> owner;   // only this e-mail's games (any case)
    std::optional<ListPosition> after;  // only games older than this place
    std::size_t limit = 20;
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
    // Claims the name like claimGame and, when the e-mail owns it, puts it at the head of the list.
    virtual base::Result<Claim> publishGame(const std::string& name, const std::string& email) = 0;
    virtual base::Result<Claim> claimUpload(const std::string& fileName, const std::string& email) = 0;

    // Listed games, newest publication first; with owner, only that owner's games.
    virtual base::Result<std::vector<GameEntry>> listGames(const std::optional<std::string>& owner) = 0;

    // Up to query.limit listed games from the newest on (or after query.after), with their counts,
    // read in one go.
    virtual base::Result<std::vector<ListedGame>> listPage(const PageQuery& query) = 0;
    // Changes whenever the listing changes (a game published, republished or removed); cheap
    // enough to ask on every request. Compare for equality only.
    virtual base::Result<std::int64_t> listVersion() = 0;

    // Each adds one, atomically.
    virtual base::Result<void> addPlay(const std::string& name) = 0;
    virtual base::Result<void> addLike(const std::string& name) = 0;
    // Zero counts for a game never played or liked.
    virtual base::Result<Counts> counts(const std::string& name) = 0;
};

}  // namespace server::storage
