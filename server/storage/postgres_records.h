#pragma once
// The backend's records (records.h) in PostgreSQL, for several servers on one database: claims,
// the listing (its order from a sequence, its version a row that every publication updates),
// counters, uploads' owners, the shared total of stored bytes and the dev issuer's key.
// E-mails are compared by a lower-cased key column beside the e-mail as given.
// Each operation is one transaction on a connection of the pool (postgres.h); a publication locks
// the version row first, so publications commit in the order of their numbers and a keyset page
// never skips one that committed before it.
// Thread-safe. Failures come back as base::Result; kUnavailableStatus when the database cannot be
// reached.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "server/storage/postgres.h"
#include "server/storage/records.h"

namespace server::storage {

class PostgresRecords final : public Records, public CloudRecords, private StoredTotal {
public:
    static base::Result<std::unique_ptr<PostgresRecords>> open(const PgOptions& options);

    static int newestSchemaVersion();
    // True when open() found no records (a new database or schema), for seeding sample games.
    bool wasNew() const { return pool_->versionFound() == 0; }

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
    base::Result<Counted> addPlay(const std::string& name) override;
    base::Result<Counted> addLike(const std::string& name) override;
    base::Result<Counts> counts(const std::string& name) override;
    // One statement for the page: the names go as one text[] parameter.
    base::Result<std::vector<Counts>> countsOf(const std::vector<std::string>& names) override;
    base::Result<std::optional<std::string>> issuerKey() override;
    base::Result<std::string> keepIssuerKey(const std::string& pem) override;
    StoredTotal* sharedStoredTotal() override { return this; }
    CloudRecords* cloudRecords() override { return this; }

    base::Result<std::optional<ObjectRow>> object(const std::string& bucket, const std::string& name) override;
    base::Result<PutObject> putObject(const ObjectRow& row, const Writer& writer) override;
    base::Result<Removed> removeObject(const std::string& bucket, const std::string& name,
                                       const Writer& writer) override;
    base::Result<std::vector<std::string>> objectNames(const std::string& bucket, const std::string& prefix,
                                                       const std::string& after, std::size_t limit) override;
    base::Result<std::vector<StoredFile>> objectFiles() override;
    base::Result<LeavesAt> leavesAt(const std::string& path) override;
    // bound must count in these records' total (sharedStoredTotal()): the bytes are counted in the
    // same transaction as the leaves change, so the total is exact whatever fails. Writes of
    // leaves take turns, as in SQLite, so that the owner check and the change see the same rows.
    base::Result<Change> replaceLeaves(const std::string& path, const std::vector<std::string>& above,
                                       const std::vector<Leaf>& leaves, const Writer& writer,
                                       StoredBytes& bound) override;
    base::Result<Change> removeLeaves(const std::string& path, const Writer& writer, StoredBytes& bound) override;
    base::Result<std::uint64_t> leafBytes() override;

    class Key {
        friend class PostgresRecords;
        Key() = default;
    };
    PostgresRecords(Key, std::unique_ptr<PgPool> pool) : pool_(std::move(pool)) {}

private:
    base::Result<bool> tryAdd(std::uint64_t bytes, std::uint64_t limit) override;
    base::Result<void> subtract(std::uint64_t bytes) override;
    base::Result<std::uint64_t> total() override;

    std::unique_ptr<PgPool> pool_;
};

}  // namespace server::storage
