/*
 * Wraps POSIX calls and std::filesystem so that failures come back as Result values. Replacing a
 * file follows one sequence: write a temporary sibling, flush it, rename it over the target, then
 * flush the folder. writeFileAtomic does all of it, while commitTemporary does the part after
 * writing for a file that is already filled.
 */
#include "platform/engine/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine::files {
namespace {

// Call this straight after the failing call, before any close or unlink, since those can change
// errno. It copies errno first for the same reason.
Error ioError(const std::string& what, const fs::path& path) {
    const int err = errno;
    return Error{what + " " + path.string() + ": " + std::strerror(err), err};
}

// write may take fewer bytes than asked: if 4 of 10 are taken, p moves on by 4 and 6 are left. A
// signal that interrupts the call only causes a retry.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// A rename changes the folder, so the folder needs its own flush to survive a crash. This is best
// effort: failures are not reported, as the new name is already in place. A bare file name has an
// empty parent, which means the current folder.
void syncFolder(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

Result<std::string> readFile(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return Error{"cannot read " + path.string() + ": it is a folder"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return ioError("cannot open", path);
    std::ostringstream ss;
    // An empty file inserts nothing, which sets failbit on ss but not on in, so the result is an
    // empty string and not an error.
    ss << in.rdbuf();
    if (in.bad()) return ioError("cannot read", path);
    return ss.str();
}

Result<void> createDirectories(const fs::path& dir) {
    // Lets callers pass the parent_path of a bare file name.
    if (dir.empty()) return {};
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Error{"cannot create folder " + dir.string() + ": " + ec.message(), ec.value()};
    return {};
}

// For "d/a.bin" in process 41, the first call gives "d/.a.bin.41.0.part". Staying in the target's
// folder keeps the later rename within one file system.
fs::path temporarySibling(const fs::path& target) {
    static std::atomic<unsigned long> counter{0};
    const auto n = counter.fetch_add(1);
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".part");
}

Result<void> commitTemporary(const fs::path& tmp, const fs::path& target) {
    // The bytes must be on disk before the name points at them, or a crash could leave the
    // target empty with the old copy already gone.
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        Error e = ioError("cannot write", tmp);
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return e;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        Error e = ioError("cannot replace", target);
        ::unlink(tmp.c_str());
        return e;
    }
    syncFolder(target.parent_path());
    return {};
}

Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes) {
    if (auto r = createDirectories(path.parent_path()); !r) return r;
    const fs::path tmp = temporarySibling(path);
    // O_EXCL makes the open fail if the name already exists, so another file is never overwritten.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return ioError("cannot create", tmp);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        Error e = ioError("cannot write", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return e;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        Error e = ioError("cannot replace", path);
        ::unlink(tmp.c_str());
        return e;
    }
    syncFolder(path.parent_path());
    return {};
}

Result<void> appendFile(const fs::path& path, std::string_view bytes) {
    if (auto r = createDirectories(path.parent_path()); !r) return r;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return ioError("cannot open", path);
    // A failure can leave some of the bytes appended; nothing is rolled back.
    const bool ok = writeAll(fd, bytes);
    Error e;
    if (!ok) e = ioError("cannot append to", path);
    ::close(fd);
    if (!ok) return e;
    return {};
}

bool exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Result<void> removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) return Error{"cannot remove " + path.string() + ": " + ec.message()};
    return {};
}

}  // namespace engine::files
