#pragma once
// The server's bytes: level documents, thumbnails, uploaded files and object bytes. Each is a blob
// named by a key of "/"-separated segments ("levels/Castle_CustomLevel.txt"); no segment is empty,
// "." or "..", and no key holds a NUL. Whoever names a blob from outside input checks the name
// first (server/names.h, cloud_names.h); a key that breaks these rules is refused here as well.
//
// Contract shared by every implementation (tests/server/blobs_contract_test.cpp runs it):
// - put stores the bytes whole: a reader opens the old blob or the new one, never part of either;
//   concurrent puts of one key each leave a whole blob and the last wins. The bytes are read from
//   their body in pieces as they are stored.
// - open gives the blob for reading in pieces (nothing holds it in memory whole), with its size
//   and type; an open blob stays whole while another put replaces or removes it, and goes before
//   its store does.
// - list gives the complete blobs whose keys start with a prefix, in byte order of their keys.
// Threads: every method may be called from several threads at once. Failures of the store come
// back as errors (one line, no content, no secret); a store that cannot be reached, or answers
// that it cannot serve now, gives code kUnavailableStatus. A missing blob is an ordinary outcome.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "server/storage/store_status.h"
#include "server/file_body.h"

namespace server::storage {

inline constexpr long kRangeNotSatisfiable = 416;  // the Error code of a range past the end

// length bytes from offset; a range that runs past the end ends there.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Who may read what put stores, where the store keeps such a thing (files: 0644 or 0600).
enum class BlobAccess { readable, ownerOnly };

struct OpenedBlob {
    std::uint64_t size = 0;   // of the whole blob
    std::string contentType;  // the type the store knows for it (files: by the key's suffix)
    ByteRange range;          // the bytes body holds: the whole blob unless a range was asked for
    FileBody body;            // offsets count from range.offset; a file or a stream
    // An opaque tag of this very blob, different once it is replaced (files: its inode, size and
    // change time; S3: the store's ETag); empty when the store gives none. For HTTP ETags.
    std::string version{};
};

struct BlobEntry {
    std::string key;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;  // when it was stored, by the store's clock
};

enum class Removal { removed, absent };

class Blobs {
public:
    virtual ~Blobs() = default;

    // Stores the body's bytes under key, replacing any blob there; the body is read once from
    // the front. Gives the size of the blob it replaced (0 when there was none); of concurrent
    // puts of one key in this process, each replaced size is told to one. An empty type: the
    // store's own for the key.
    virtual base::Result<std::uint64_t> putBody(std::string_view key, FileBody& body, std::string_view contentType,
                                                BlobAccess access = BlobAccess::readable) = 0;
    // putBody of bytes in memory.
    base::Result<std::uint64_t> put(std::string_view key, std::string_view bytes, std::string_view contentType,
                                    BlobAccess access = BlobAccess::readable) {
        FileBody body = FileBody::ofBytes(bytes);
        return putBody(key, body, contentType, access);
    }
    // nullopt when there is no blob at key. With a range, only those bytes; a range whose offset
    // is at or past the end is an error with code kRangeNotSatisfiable.
    virtual base::Result<std::optional<OpenedBlob>> open(std::string_view key,
                                                         std::optional<ByteRange> range = std::nullopt) = 0;
    virtual base::Result<Removal> remove(std::string_view key) = 0;
    virtual base::Result<std::vector<BlobEntry>> list(std::string_view prefix) = 0;
    // Removes what interrupted puts under prefix left behind (never a complete blob) that was last
    // written before olderThan, so that a put still under way elsewhere keeps its pieces. Gives
    // how many it removed; a store whose puts cannot leave anything has nothing to do.
    virtual base::Result<std::size_t> sweepUnfinished(std::string_view prefix,
                                                      std::chrono::system_clock::time_point olderThan) = 0;
};

// Whether key follows the rules above.
bool isBlobKey(std::string_view key);

}  // namespace server::storage
