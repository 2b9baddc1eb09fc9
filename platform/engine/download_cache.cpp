/*
 * Maps an address and version to a digest-named file, answers a fetch from that file when it
 * exists, and otherwise asks the HTTP client to download to the same path. No index is held in
 * memory: the folder is the state, looked at again by each lookup and trim. A successful download
 * trims the folder before its promise completes.
 */
#include "platform/engine/download_cache.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "net/crypto.h"
#include "platform/engine/files.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The high four bits come first, so byte 0x3f gives "3f". The loop variable must be unsigned, as a
// negative char would index before the table.
std::string hexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

}  // namespace

DownloadCache::DownloadCache(HttpClient& http, fs::path folder, std::uint64_t maxBytes, Log& log)
    : http_(http), folder_(std::move(folder)), maxBytes_(maxBytes), log_(log) {
    // Uses folder_ because the parameter has already been moved from. On failure the object still
    // exists, but fetch completes with an error.
    auto made = files::createDirectories(folder_);
    ready_ = made.ok();
    if (!made) log_.error("The download cache cannot be used: " + made.error().message);
}

fs::path DownloadCache::entryPath(std::string_view address, std::uint32_t version) const {
    // The version goes into the digest with a separator no address holds, so ("a", 1) and
    // ("a\n1", 0) cannot meet.
    const std::string key = std::to_string(version) + '\n' + std::string(address);
    return folder_ / (hexOf(net::sha256(key)) + ".v" + std::to_string(version));
}

bool DownloadCache::contains(std::string_view address, std::uint32_t version) const {
    std::error_code ec;
    return fs::is_regular_file(entryPath(address, version), ec);
}

AsyncOperation<CachedDownload> DownloadCache::fetch(std::string address, std::uint32_t version) {
    // Must be computed before address is moved into the request.
    const fs::path path = entryPath(address, version);
    if (!ready_) return completedOperation(CachedDownload{false, false, "the download cache cannot be used", {}, 0});
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        const auto size = fs::file_size(path, ec);
        // If the entry vanishes between the two calls, reading its size fails and the fetch falls
        // through to a download.
        if (!ec) return completedOperation(CachedDownload{true, true, {}, path, size});
    }
    AsyncPromise<CachedDownload> promise;
    HttpRequest request = HttpRequest::get(std::move(address));
    request.downloadTo = path;
    request.maxResponseBytes = maxBytes_;
    request.totalTimeout = std::chrono::minutes(10);
    // The worker sets the progress; the promise's state is shared and its progress atomic.
    request.onProgress = [promise](const HttpProgress& p) mutable {
        // 512 of 2048 bytes gives 0.25; without a total there is no ratio to report.
        if (p.downloadTotal > 0)
            promise.setProgress(std::min(1.0f, static_cast<float>(p.downloaded) / static_cast<float>(p.downloadTotal)));
    };
    http_.start(std::move(request))
        .then([promise, path, folder = folder_, maxBytes = maxBytes_, &log = log_](const HttpResponse& r) mutable {
            CachedDownload d;
            if (!r.ok()) {
                d.error = r.error.empty() ? http_errors::statusText(r.status) : r.error;
                promise.complete(std::move(d));
                return;
            }
            std::error_code sizeError;
            d.bytes = fs::file_size(path, sizeError);
            if (sizeError) {
                d.error = "the downloaded file is gone";
                promise.complete(std::move(d));
                return;
            }
            // Passing path as keep stops the trim from removing the entry about to be reported.
            trimDownloadCache(folder, maxBytes, path, log);
            d.ok = true;
            d.path = path;
            promise.complete(std::move(d));
        });
    return promise.operation();
}

void trimDownloadCache(const fs::path& folder, std::uint64_t maxBytes, const fs::path& keep, Log& log) {
    struct Entry {
        fs::path path;
        fs::file_time_type written;
        std::uint64_t size;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(".") || !item.is_regular_file(ec)) continue;
        Entry e{item.path(), item.last_write_time(ec), item.file_size(ec)};
        if (ec) continue;
        total += e.size;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.written != b.written ? a.written < b.written : a.path < b.path;
    });
    // With a bound of 100 and sizes 40, 50 and 30, oldest first, the total of 120 drops to 80
    // after one removal and the loop stops.
    for (const Entry& e : entries) {
        if (total <= maxBytes) break;
        // Its size still counts in total, so other entries make room for it. Paths are compared as
        // spelled, so keep must be built from the same folder path.
        if (e.path == keep) continue;
        if (auto removed = files::removeFile(e.path); !removed) {
            log.warning("A download cache entry could not be removed: " + removed.error().message);
            // The total stays as it was, so a later entry goes instead.
            continue;
        }
        total -= e.size;
    }
}

}  // namespace engine
