/*
 * Replaces whole files by writing a temporary beside the target and renaming it into place, and
 * reads whole files back. The two writers differ only in the fill step they hand to
 * replaceAtomically, which does the creating, syncing, measuring and renaming. A failure up to the
 * rename removes the temporary and leaves the target as it was.
 */
#include "server/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <vector>

#include "base/errno_error.h"

namespace server::storage {
namespace {

constexpr std::uint64_t kWritePieceBytes = 256 * 1024;

// Writers of one path take the same lock around measuring the file they replace and renaming over
// it; paths share a few locks, which only ever makes unrelated writers wait a moment.
std::mutex& renameLock(const std::filesystem::path& path) {
    static std::array<std::mutex, 16> locks;
    // Equal path strings pick the same lock each time.
    return locks[std::hash<std::string>{}(path.string()) % locks.size()];
}

// For "Harbour.png" in process 412 this may give "..Harbour.png.tmp.412.7": the pid keeps
// processes apart, the counter the threads of one.
std::string temporaryName(const std::filesystem::path& path) {
    static std::atomic<unsigned long> counter{0};
    std::ostringstream s;
    // "..": no stored name can hold it (names with ".." are refused), so a temporary is never
    // taken for a stored file, nor served as one.
    s << ".." << path.filename().string() << ".tmp." << ::getpid() << '.' << counter.fetch_add(1);
    return s.str();
}

}  // namespace

bool isTemporaryFileName(std::string_view fileName) {
    return fileName.starts_with("..") && fileName.find(".tmp.") != std::string_view::npos;
}

namespace {

base::Result<void> writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // write() may take fewer bytes than asked, so the loop goes on from what was accepted.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::errnoError("cannot write file");
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// The temporary file, its content written by fill(fd), then synced and renamed over path.
template <class Fill>
base::Result<std::uint64_t> replaceAtomically(const std::filesystem::path& path, unsigned mode, Fill fill) {
    // A bare file name has no parent and means the current folder. Staying in the target's folder
    // keeps the rename within one file system.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const std::filesystem::path tmp = folder / temporaryName(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return base::errnoError("cannot create temporary file");
    if (auto filled = fill(fd); !filled) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return filled.error();
    }
    // open() lowers the mode by the umask, fchmod sets it exactly. The sync comes before the
    // rename, so that after a crash the name does not lead to unwritten content.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        // Taken first, because close and unlink may change errno.
        base::Error reason = base::errnoError("cannot sync file");
        ::close(fd);
        ::unlink(tmp.c_str());
        return reason;
    }
    if (::close(fd) != 0) {
        base::Error reason = base::errnoError("cannot close file");
        ::unlink(tmp.c_str());
        return reason;
    }
    std::uint64_t replaced = 0;
    {
        // Say the old file has 100 bytes and two writers bring 40 and 60: the first is told 100,
        // the second 40. Without the lock both could be told 100.
        std::lock_guard lock(renameLock(path));
        struct stat old {};
        // lstat, because rename replaces a symbolic link itself and not its target; a link counts
        // as 0.
        if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) replaced = static_cast<std::uint64_t>(old.st_size);
        if (::rename(tmp.c_str(), path.c_str()) != 0) {
            base::Error reason = base::errnoError("cannot rename file");
            ::unlink(tmp.c_str());
            return reason;
        }
    }
    // The rename is a change to the folder, so the folder needs its own sync to make it last.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);  // best effort: the file is already in place
        ::close(dirFd);
    }
    return replaced;
}

}  // namespace

base::Result<std::uint64_t> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                unsigned mode) {
    return replaceAtomically(path, mode, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

base::Result<std::uint64_t> writeFileAtomically(const std::filesystem::path& path, const FileBody& body,
                                                unsigned mode) {
    return replaceAtomically(path, mode, [&](int fd) -> base::Result<void> {
        std::vector<char> piece(std::min<std::uint64_t>(body.size(), kWritePieceBytes));
        for (std::uint64_t done = 0; done < body.size();) {
            auto got = body.readAt(done, piece);
            if (!got) return got.error();
            // Without this a short body would loop forever.
            if (*got == 0) return base::Error{"the body ended before its size"};
            if (auto written = writeAll(fd, piece.data(), *got); !written) return written;
            done += *got;
        }
        return {};
    });
}

base::Result<std::string> readWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return base::Error{"no such file: " + path.filename().string()};
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::errnoError("cannot open file");
    std::ostringstream s;
    s << in.rdbuf();
    // An empty file sets the fail bit on s, not on in, and so gives an empty string.
    if (in.bad()) return base::errnoError("cannot read file");
    return s.str();
}

}  // namespace server::storage
