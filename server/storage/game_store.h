#pragma once
// The backend's records (records.h) in SQLite, in the data folder's "plovik.db".
// Thread-safe: handlers on any worker thread may call at once. Reads (lists, counts) run side by
// side on read connections; writes take turns. Failures come back as base::Result, never thrown.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "server/storage/records.h"
#include "server/storage/sqlite.h"

namespace server::storage {

class GameStore final : public Records {
public:
    // Opens or creates the database file and brings its schema to the newest version.
    static base::Result<std::unique_ptr<GameStore>> open(const std::filesystem::path& file);

    static int newestSchemaVersion();
    base::Result<int> schemaVersion();

    base::Result<Claim> claimGame(const std::string& name, const std::string& email) override;
    base::Result<Claim> publishGame(const std::string& name, const Publisher& by) override;
    using Records::publishGame;
    base::Result<Claim> claimUpload(const std::string& fileName, const std::string& email) override;
    base::Result<std::vector<GameEntry>> listGames(const std::optional<std::string>& owner) override;
    base::Result<std::int64_t> listVersion() override;
    base::Result<ListPage> listPage(const std::optional<ListCursor>& after, std::size_t limit,
                                    const std::optional<std::string>& owner) override;
    base::Result<ListPage> listNewer(const ListCursor& before, std::size_t limit) override;
    base::Result<std::optional<GameEntry>> findGame(const std::string& name) override;
    base::Result<std::vector<GameEntry>> searchGames(const std::string& text, std::size_t limit) override;
    // Each increments by one in a single statement.
    base::Result<Counted> addPlay(const std::string& name) override;
    base::Result<Counted> addLike(const std::string& name) override;
    base::Result<Counts> counts(const std::string& name) override;
    // One statement for all the names.
    base::Result<std::vector<Counts>> countsOf(const std::vector<std::string>& names) override;
    base::Result<std::optional<std::string>> issuerKey() override;
    base::Result<std::string> keepIssuerKey(const std::string& pem) override;
    // One server per database file: StoredBytes counts in the process, as the files are its own.
    StoredTotal* sharedStoredTotal() override { return nullptr; }
    // The cloud keeps its records in a file of its own ("cloud/cloud.sqlite"), as it always has.
    CloudRecords* cloudRecords() override { return nullptr; }

    class Key {
        friend class GameStore;
        Key() = default;
    };
    GameStore(Key, std::unique_ptr<Sqlite> db) : db_(std::move(db)) {}

private:
    std::unique_ptr<Sqlite> db_;
};

}  // namespace server::storage
