#pragma once
// The backend's SQLite store: who owns which game and uploaded file, which games are listed, and
// the play and like counters. One connection in WAL mode, prepared statements only.
// Thread-safe: every call takes the object's lock, so handlers on any worker thread may call.
// Failures are returned (false / nullopt plus a one-line reason), never thrown.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace server::storage {

struct GameEntry {
    std::string gamename;
    std::string username;  // the owner's e-mail
};

struct Counts {
    std::int64_t plays = 0;
    std::int64_t likes = 0;
};

enum class ClaimResult {
    claimed,      // the name was free and now belongs to the e-mail
    owned,        // the e-mail already owned it
    takenByOther, // another e-mail owns it; nothing changed
    failed,       // database error; see the reason
};

class Database {
public:
    // Opens or creates the database file and brings its schema to the newest version.
    static std::unique_ptr<Database> open(const std::filesystem::path& file, std::string& error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    static int newestSchemaVersion();
    int schemaVersion();

    // Claims game name for email (e-mails compare without regard to ASCII case).
    ClaimResult claimGame(const std::string& name, const std::string& email, std::string& error);
    // Claims the name like claimGame and, when the e-mail owns it, puts it at the head of the list.
    ClaimResult publishGame(const std::string& name, const std::string& email, std::string& error);
    // Claims an uploaded file name for email.
    ClaimResult claimUpload(const std::string& fileName, const std::string& email, std::string& error);

    // Listed games, newest publication first; with owner, only that owner's games.
    std::optional<std::vector<GameEntry>> listGames(const std::optional<std::string>& owner, std::string& error);

    // Each increments by one in a single statement.
    bool addPlay(const std::string& name, std::string& error);
    bool addLike(const std::string& name, std::string& error);
    std::optional<Counts> counts(const std::string& name, std::string& error);

    // Only Database can make a Key, so only open() constructs one (through make_unique).
    class Key {
        friend class Database;
        Key() = default;
    };
    Database(Key, sqlite3* db);

private:
    class Statement;
    ClaimResult claimLocked(const char* table, const std::string& name, const std::string& email,
                            std::string& error);
    bool increment(const char* sql, const std::string& name, std::string& error);
    bool exec(const char* sql, std::string& error);

    std::mutex mutex_;
    sqlite3* db_;  // owned; closed in the destructor
};

}  // namespace server::storage
