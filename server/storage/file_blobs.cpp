/*
 * Keeps blobs as plain files below one root folder, mapping a key straight onto a relative path.
 * Storing, opening and removing refuse a malformed key before they touch the disk, since the key
 * is joined to the root as it stands. Listing and sweeping share one recursive walk and split its
 * files between them by name: listing skips temporary files, sweeping deletes old ones. No index
 * or cache is held in memory, so what is on disk is the whole state.
 */
#include "server/storage/file_blobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/errno_error.h"
#include "server/storage/atomic_file.h"

namespace server::storage {
namespace fs = std::filesystem;

namespace {

base::Error badKey() { return base::Error{"not a valid blob key"}; }

// The folder part of a prefix ("levels/" of "levels/Cas"), where listing starts.
std::string_view folderOf(std::string_view prefix) {
    // "levels/Cas" gives "levels", and "Cas" has no slash and gives an empty view, so the walk
    // then starts at the root itself.
    const std::size_t slash = prefix.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : prefix.substr(0, slash);
}

// Walks the regular files below root / folderOf(prefix), giving each its key and entry.
template <class Visit>
base::Result<void> walk(const fs::path& root, std::string_view prefix, Visit visit) {
    const fs::path start = root / folderOf(prefix);
    std::error_code ec;
    // A folder that no put has made yet counts as empty, not as a failure.
    if (!fs::is_directory(start, ec)) return {};
    // The error_code forms keep the iterator from throwing. A failed step ends the loop through
    // ec, which is reported after it, so a partial listing is not passed off as complete.
    for (fs::recursive_directory_iterator it(start, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // The type check has its own error code, so an entry that vanishes during the walk is
        // skipped without ending it.
        if (!it->is_regular_file(typeError)) continue;
        visit(it->path().lexically_relative(root).generic_string(), *it);
    }
    if (ec) return base::Error{"cannot list " + start.string() + ": " + ec.message()};
    return {};
}

std::chrono::system_clock::time_point modifiedTime(const struct stat& st) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

bool isBlobKey(std::string_view key) {
    if (key.empty() || key.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = key.find('/', start);
        // For "a//b" the second round starts just after the first slash and finds the next one at
        // once, so the segment is empty and the key is refused. Leading and trailing slashes fail
        // the same way.
        const std::string_view segment = key.substr(start, slash == std::string_view::npos ? key.npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string contentTypeOfName(std::string_view name) {
    if (name.ends_with(".xml")) return "text/xml; charset=utf-8";
    if (name.ends_with(".txt")) return "text/plain; charset=utf-8";
    if (name.ends_with(".json")) return "application/json";
    if (name.ends_with(".png")) return "image/png";
    return "application/octet-stream";
}

base::Result<std::uint64_t> FileBlobs::putBody(std::string_view key, FileBody& body, std::string_view,
                                               BlobAccess access) {
    if (!isBlobKey(key)) return badKey();
    const fs::path path = root_ / key;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return base::Error{"cannot make the folder of a blob: " + ec.message()};
    return writeFileAtomically(path, body, access == BlobAccess::ownerOnly ? 0600 : 0644);
}

base::Result<std::optional<OpenedBlob>> FileBlobs::open(std::string_view key, std::optional<ByteRange> range) {
    if (!isBlobKey(key)) return badKey();
    const int fd = ::open((root_ / key).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a segment before the last names a file: with a blob "a", the key
        // "a/b" cannot exist, which is absence and not a store failure.
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<OpenedBlob>();
        return base::errnoError("cannot open blob");
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::optional<OpenedBlob>();  // a folder on the way to other blobs is none itself
    }
    auto body = FileBody::adopt(fd);
    if (!body) return body.error();
    OpenedBlob opened{body->size(), contentTypeOfName(key), {0, body->size()}, std::move(body).value()};
    // Puts replace the file by a rename, so a new blob is a new inode.
    opened.version = std::to_string(st.st_ino) + "-" + std::to_string(st.st_size) + "-" +
                     std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    if (range) {
        // An empty blob has no valid offset, so it fails here for any range, even one starting at
        // 0.
        if (range->offset >= opened.size)
            return base::Error{"the range starts past the end of the blob", kRangeNotSatisfiable};
        // For a blob of 100 bytes, offset 90 with length 20 becomes 10 bytes from 90. Subtracting
        // from the size, after the check above, avoids the overflow that offset plus length could
        // cause.
        opened.range = {range->offset, std::min(range->length, opened.size - range->offset)};
        opened.body.narrow(opened.range.offset, opened.range.length);
    }
    return std::optional<OpenedBlob>(std::move(opened));
}

base::Result<Removal> FileBlobs::remove(std::string_view key) {
    if (!isBlobKey(key)) return badKey();
    if (::unlink((root_ / key).c_str()) == 0) return Removal::removed;
    if (errno == ENOENT || errno == ENOTDIR) return Removal::absent;
    return base::errnoError("cannot remove blob");
}

base::Result<std::vector<BlobEntry>> FileBlobs::list(std::string_view prefix) {
    std::vector<BlobEntry> out;
    auto walked = walk(root_, prefix, [&](std::string key, const fs::directory_entry& entry) {
        // The walk covers the whole folder, so for "levels/Cas" it also visits "levels/Dam.txt",
        // which is dropped here.
        if (!key.starts_with(prefix)) return;
        if (isTemporaryFileName(entry.path().filename().string())) return;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0) return;  // removed since it was listed
        out.push_back({std::move(key), static_cast<std::uint64_t>(st.st_size), modifiedTime(st)});
    });
    if (!walked) return walked.error();
    // Directory order is unspecified; std::string compares chars as unsigned bytes, which gives
    // the byte order that callers are promised.
    std::sort(out.begin(), out.end(), [](const BlobEntry& a, const BlobEntry& b) { return a.key < b.key; });
    return out;
}

base::Result<std::size_t> FileBlobs::sweepUnfinished(std::string_view prefix,
                                                     std::chrono::system_clock::time_point olderThan) {
    std::error_code removeError;
    std::size_t removed = 0;
    auto walked = walk(root_, prefix, [&](const std::string&, const fs::directory_entry& entry) {
        if (!isTemporaryFileName(entry.path().filename().string())) return;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || modifiedTime(st) >= olderThan) return;
        std::error_code ec;
        if (fs::remove(entry.path(), ec)) ++removed;
        // One file that cannot be removed does not stop the others. The last such error is kept
        // and returned in place of the count, even when some files were removed.
        if (ec) removeError = ec;
    });
    if (!walked) return walked.error();
    if (removeError) return base::Error{"cannot sweep " + (root_ / folderOf(prefix)).string() + ": " + removeError.message()};
    return removed;
}

}  // namespace server::storage
