#pragma once
// The download cache: whole files fetched from web addresses, kept on disk under the persistent
// data folder ("DownloadCache/") and keyed by address and cache version, so a file cached for the
// same address and version is taken from the disk without a request.
//
// Each entry is written whole: the HTTP client streams the reply into a temporary sibling and
// renames it over the entry only once complete, so a reader sees a whole entry or none, and a
// failed download leaves nothing behind. The folder is bounded in size: after every download the
// oldest entries (by the time they were written) go first until the rest fit, and a reply larger
// than the bound is stopped while it arrives. The bound is the setting downloadCacheBytes
// (PLOVIK_DOWNLOAD_CACHE_BYTES).
//
// Threads and ownership: frame-loop thread only. The HTTP client and the log are borrowed and must
// outlive the cache; a fetch's completion runs on the frame loop and needs only what it captured,
// so an operation may outlive the cache.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/async.h"
#include "platform/engine/http.h"
#include "platform/engine/log.h"

namespace engine {

inline constexpr std::string_view kDownloadCacheFolder = "DownloadCache";

// What a fetch gives. Default-constructible, so a frame task can wait for it.
struct CachedDownload {
    bool ok = false;
    bool fromCache = false;   // taken from the disk, no request made
    std::string error;        // one line when !ok ("HTTP/1.1 404 Not Found", ...)
    std::filesystem::path path;  // the entry, when ok
    std::uint64_t bytes = 0;
};

class DownloadCache {
public:
    // folder: where the entries lie (created when missing; ready() says whether that worked).
    DownloadCache(HttpClient& http, std::filesystem::path folder, std::uint64_t maxBytes, Log& log);

    bool ready() const { return ready_; }
    std::uint64_t maxBytes() const { return maxBytes_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The entry's path for an address and version, whether or not it is there: a digest of both,
    // so no address can name a path.
    std::filesystem::path entryPath(std::string_view address, std::uint32_t version) const;
    bool contains(std::string_view address, std::uint32_t version) const;

    // The entry for address and version: at once from the disk when it is there, else downloaded
    // (GET) into the cache. The operation's progress follows the download, 0 to 1.
    AsyncOperation<CachedDownload> fetch(std::string address, std::uint32_t version);

private:
    HttpClient& http_;
    std::filesystem::path folder_;
    std::uint64_t maxBytes_;
    Log& log_;
    bool ready_ = false;
};

// Removes the oldest entries of folder, by time written (then name), but never keep, until the
// entries' sizes sum to at most maxBytes. Temporary files (".name.part") are left alone.
void trimDownloadCache(const std::filesystem::path& folder, std::uint64_t maxBytes, const std::filesystem::path& keep,
                       Log& log);

}  // namespace engine
