#pragma once
// Blobs as files under one folder: the key is the path below it, so the data folder's files
// ("levels/", "images/", "uploads/", "cloud/objects/") are the blobs as they always were. Puts
// are atomic files (atomic_file.h) in the folders the key names (made when missing), and what an
// interrupted put leaves is a temporary file that list() never shows and
// sweepUnfinished() removes once it is old. Types come from the key's suffix, as files keep none.
#include <filesystem>
#include <memory>

#include "server/storage/blobs.h"

namespace server::storage {

class FileBlobs final : public Blobs {
public:
    explicit FileBlobs(std::filesystem::path root) : root_(std::move(root)) {}

    base::Result<std::uint64_t> putBody(std::string_view key, FileBody& body, std::string_view contentType,
                                        BlobAccess access = BlobAccess::readable) override;
    base::Result<std::optional<OpenedBlob>> open(std::string_view key,
                                                 std::optional<ByteRange> range = std::nullopt) override;
    base::Result<Removal> remove(std::string_view key) override;
    base::Result<std::vector<BlobEntry>> list(std::string_view prefix) override;
    base::Result<std::size_t> sweepUnfinished(std::string_view prefix,
                                              std::chrono::system_clock::time_point olderThan) override;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// The type a file is served with, by its name's suffix.
std::string contentTypeOfName(std::string_view name);

}  // namespace server::storage
