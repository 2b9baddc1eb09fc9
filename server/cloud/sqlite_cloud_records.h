#pragma once
// The cloud's records (storage/cloud_records.h) in the data folder's "cloud/cloud.sqlite", whose
// schema cloud_schema.h holds. The bytes bound is the process's own StoredBytes (one server per
// data folder). Thread-safe: reads run side by side, writes take turns.
#include <filesystem>
#include <memory>

#include "base/result.h"
#include "server/storage/cloud_records.h"
#include "server/storage/sqlite.h"

namespace server::cloud {

class SqliteCloudRecords final : public storage::CloudRecords {
public:
    // Opens or creates the file and brings its schema to the newest version.
    static base::Result<std::unique_ptr<SqliteCloudRecords>> open(const std::filesystem::path& file);

    base::Result<std::optional<storage::ObjectRow>> object(const std::string& bucket, const std::string& name) override;
    base::Result<PutObject> putObject(const storage::ObjectRow& row, const storage::Writer& writer) override;
    base::Result<Removed> removeObject(const std::string& bucket, const std::string& name,
                                       const storage::Writer& writer) override;
    base::Result<std::vector<std::string>> objectNames(const std::string& bucket, const std::string& prefix,
                                                       const std::string& after, std::size_t limit) override;
    base::Result<std::vector<storage::StoredFile>> objectFiles() override;
    base::Result<LeavesAt> leavesAt(const std::string& path) override;
    base::Result<storage::Change> replaceLeaves(const std::string& path, const std::vector<std::string>& above,
                                                const std::vector<storage::Leaf>& leaves, const storage::Writer& writer,
                                                storage::StoredBytes& bound) override;
    base::Result<storage::Change> removeLeaves(const std::string& path, const storage::Writer& writer,
                                               storage::StoredBytes& bound) override;
    base::Result<std::uint64_t> leafBytes() override;

    class Key {
        friend class SqliteCloudRecords;
        Key() = default;
    };
    SqliteCloudRecords(Key, std::unique_ptr<storage::Sqlite> db) : db_(std::move(db)) {}

private:
    std::unique_ptr<storage::Sqlite> db_;
};

}  // namespace server::cloud
