#pragma once
// The reply of "/api/checkgames" (the whole listing, newest first, as a bare JSON array), kept
// serialized with a strong ETag and rebuilt only when the records' listVersion() moves, so that a
// publish through another instance sharing the records shows at the next request. With a limit
// it holds the newest `limit` games only.
// Threads: any thread. Requests that find the reply current share it without copying; a rebuild
// happens on one thread at a time while the others wait for its result.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace server {
namespace storage {
class Records;
}

struct CachedList {
    std::int64_t version = 0;                   // the listVersion() it was built at
    std::shared_ptr<const std::string> body;    // the JSON array
    std::string etag;                           // strong, quoted; the same bytes give the same tag
};

class GameListCache {
public:
    // records must outlive the cache. limit empty: every listed game.
    GameListCache(storage::Records& records, std::optional<std::size_t> limit);

    // The current reply, rebuilt first when the listing has changed since it was made.
    base::Result<std::shared_ptr<const CachedList>> current();

private:
    base::Result<std::shared_ptr<const CachedList>> build(std::int64_t version);

    storage::Records& records_;
    std::optional<std::size_t> limit_;
    std::mutex rebuildMutex_;  // held through a rebuild, so that one request rebuilds, not all
    std::mutex mutex_;         // guards list_ only, held for a pointer copy
    std::shared_ptr<const CachedList> list_;
};

// A strong, quoted entity tag of bytes: the same bytes give the same tag on every instance.
std::string strongEtag(std::string_view bytes);

// True when an If-None-Match header value names etag (weak comparison, as the header asks) or is "*".
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace server
