#pragma once
// The backend's records in SQLite: who owns which game and uploaded file, which games are listed,
// and the play and like counters.
// Thread-safe: handlers on any worker thread may call at once. Reads (lists, counts) run side by
// side on read connections; writes take turns. Failures come back as base::Result, never thrown.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "server/storage/sqlite.h"

namespace server::storage {

struct GameEntry {
    std::string gamename;
    std::string username;  // the owner's e-mail
};

struct Counts {
    std::int64_t plays = 0;
    std::int64_t likes = 0;
};

enum class Claim {
    claimed,       // the name was free and now belongs to the e-mail
    owned,         // the e-mail already owned it
    takenByOther,  // another e-mail owns it; nothing changed
};

class GameStore {
public:
    // Opens or creates the database file and brings its schema to the newest version.
    static base::Result<std::unique_ptr<GameStore>> open(const std::filesystem::path& file);

    static int newestSchemaVersion();
    base::Result<int> schemaVersion();

    // Claims game name for email (e-mails compare without regard to ASCII case).
    base::Result<Claim> claimGame(const std::string& name, const std::string& email);
    // Claims the name like claimGame and, when the e-mail owns it, puts it at the head of the list.
    base::Result<Claim> publishGame(const std::string& name, const std::string& email);
    // Claims an uploaded file name for email; file names are claimed apart from game names.
    base::Result<Claim> claimUpload(const std::string& fileName, const std::string& email);

    // Listed games, newest publication first; with owner, only that owner's games.
    base::Result<std::vector<GameEntry>> listGames(const std::optional<std::string>& owner);

    // Each increments by one in a single statement.
    base::Result<void> addPlay(const std::string& name);
    base::Result<void> addLike(const std::string& name);
    // Zero counts for a game never played or liked.
    base::Result<Counts> counts(const std::string& name);

    class Key {
        friend class GameStore;
        Key() = default;
    };
    GameStore(Key, std::unique_ptr<Sqlite> db) : db_(std::move(db)) {}

private:
    std::unique_ptr<Sqlite> db_;
};

}  // namespace server::storage
