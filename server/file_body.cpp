#include "server/file_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/errno_error.h"

namespace server {

base::Result<FileBody> FileBody::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::errnoError("cannot open file");
    return adopt(fd);
}

base::Result<FileBody> FileBody::adopt(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        base::Error error = base::errnoError("cannot stat file");
        ::close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return base::Error{"not a regular file"};
    }
    return FileBody(fd, static_cast<std::uint64_t>(st.st_size));
}

FileBody::FileBody(FileBody&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), start_(other.start_), size_(other.size_) {}

FileBody& FileBody::operator=(FileBody&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        start_ = other.start_;
        size_ = other.size_;
    }
    return *this;
}

FileBody::~FileBody() {
    if (fd_ >= 0) ::close(fd_);
}

void FileBody::narrow(std::uint64_t offset, std::uint64_t length) {
    assert(offset <= size_ && length <= size_ - offset);
    start_ += offset;
    size_ = length;
}

base::Result<std::size_t> FileBody::readAt(std::uint64_t offset, std::span<char> out) const {
    if (offset >= size_) return std::size_t{0};
    if (out.size() > size_ - offset) out = out.first(static_cast<std::size_t>(size_ - offset));
    offset += start_;
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::errnoError("cannot read file");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

base::Result<std::string> FileBody::readAll() const {
    std::string bytes(static_cast<std::size_t>(size_), '\0');
    auto got = readAt(0, bytes);
    if (!got) return got.error();
    if (*got != bytes.size()) return base::Error{"file is shorter than its size"};
    return bytes;
}

}  // namespace server
