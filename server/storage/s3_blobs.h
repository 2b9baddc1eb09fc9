#pragma once
// Blobs as objects of one S3 bucket (path-style, signed with AWS Signature V4 through libcurl,
// which stays inside s3_blobs.cpp). A key is the object's name. A put is one S3 PUT, which the
// store makes visible whole or not at all, so an interrupted put leaves nothing. Bodies stream
// both ways: a put reads its body in pieces as curl sends it, and an open blob is a stream that
// holds at most a few hundred KiB of the object, read from the store as the reader asks for it.
// The replaced size a put gives, and whether a remove removed, come from a HEAD just before,
// taken in turns with the other puts and removes of the key in this process (S3 has no
// conditional replace): another instance writing the key at the same moment can make them
// stale, never the bytes. Types are stored with the object.
// Errors: one line, never a credential; the store unreachable, timing out or answering 5xx gives
// code kUnavailableStatus.
// Threads: every method from any thread; connections are reused between calls.
#include <chrono>
#include <cstddef>
#include <memory>

#include "server/storage/blobs.h"
#include "server/storage/s3_address.h"

namespace server::storage {

struct S3Options {
    S3Address address;
    S3Credentials credentials;
    std::size_t listPageKeys = 1000;  // max-keys of each ListObjectsV2 call
    std::chrono::milliseconds connectTimeout{5000};
    // A call (or a streamed read) that moves no byte for this long fails as unavailable.
    std::chrono::milliseconds stallTimeout{30000};
};

class S3Blobs final : public Blobs {
public:
    // Checks the bucket, creating it when missing. An error when the store refuses or cannot be
    // reached.
    static base::Result<std::unique_ptr<S3Blobs>> open(S3Options options);
    ~S3Blobs() override;

    base::Result<std::uint64_t> putBody(std::string_view key, FileBody& body, std::string_view contentType,
                                        BlobAccess access = BlobAccess::readable) override;
    base::Result<std::optional<OpenedBlob>> open(std::string_view key,
                                                 std::optional<ByteRange> range = std::nullopt) override;
    base::Result<Removal> remove(std::string_view key) override;
    base::Result<std::vector<BlobEntry>> list(std::string_view prefix) override;
    base::Result<std::size_t> sweepUnfinished(std::string_view prefix,
                                              std::chrono::system_clock::time_point olderThan) override;

    struct Impl;
    explicit S3Blobs(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server::storage
