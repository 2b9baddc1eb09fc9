#include "server/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace server::storage {
namespace {

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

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

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                               unsigned mode) {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const std::filesystem::path tmp = folder / temporaryName(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return errnoText("cannot create temporary file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string reason = errnoText("cannot write file");
            ::close(fd);
            ::unlink(tmp.c_str());
            return reason;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        std::string reason = errnoText("cannot sync file");
        ::close(fd);
        ::unlink(tmp.c_str());
        return reason;
    }
    if (::close(fd) != 0) {
        std::string reason = errnoText("cannot close file");
        ::unlink(tmp.c_str());
        return reason;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string reason = errnoText("cannot rename file");
        ::unlink(tmp.c_str());
        return reason;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);  // best effort: the file is already in place
        ::close(dirFd);
    }
    return std::nullopt;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

}  // namespace server::storage
