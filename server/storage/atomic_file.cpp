#include "server/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "base/errno_error.h"

namespace server::storage {
namespace {

// Writers of one path take the same lock around measuring the file they replace and renaming over
// it; paths share a few locks, which only ever makes unrelated writers wait a moment.
std::mutex& renameLock(const std::filesystem::path& path) {
    static std::array<std::mutex, 16> locks;
    return locks[std::hash<std::string>{}(path.string()) % locks.size()];
}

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

base::Result<std::uint64_t> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                unsigned mode) {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const std::filesystem::path tmp = folder / temporaryName(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return base::errnoError("cannot create temporary file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            base::Error reason = base::errnoError("cannot write file");
            ::close(fd);
            ::unlink(tmp.c_str());
            return reason;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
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
        std::lock_guard lock(renameLock(path));
        struct stat old {};
        if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) replaced = static_cast<std::uint64_t>(old.st_size);
        if (::rename(tmp.c_str(), path.c_str()) != 0) {
            base::Error reason = base::errnoError("cannot rename file");
            ::unlink(tmp.c_str());
            return reason;
        }
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);  // best effort: the file is already in place
        ::close(dirFd);
    }
    return replaced;
}

base::Result<std::string> readWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return base::Error{"no such file: " + path.filename().string()};
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::errnoError("cannot open file");
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return base::errnoError("cannot read file");
    return s.str();
}

}  // namespace server::storage
