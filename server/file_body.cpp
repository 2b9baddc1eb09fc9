/*
 * Gives a body of known size one reading interface, whether its bytes come from an owned file
 * descriptor or from a ByteStream. readAt picks the source and holds reads within size_; files can
 * be read at any offset, streams only front to back.
 */
#include "server/file_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Owns fd from the call on, and closes it on failure too.
base::Result<FileBody> FileBody::adopt(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Built before close(), which may overwrite errno.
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

FileBody FileBody::fromStream(std::unique_ptr<ByteStream> stream, std::uint64_t size) {
    assert(stream);
    FileBody body(-1, size);
    body.stream_ = std::move(stream);
    return body;
}

// The bytes are viewed, not copied, so they must outlive the body.
FileBody FileBody::ofBytes(std::string_view bytes) {
    return fromStream(std::make_unique<ViewStream>(bytes), bytes.size());
}

base::Result<std::size_t> ViewStream::read(std::span<char> out) {
    const std::size_t n = std::min(out.size(), bytes_.size());
    std::memcpy(out.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

FileBody::FileBody(FileBody&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      stream_(std::move(other.stream_)),
      streamed_(other.streamed_),
      start_(other.start_),
      size_(other.size_) {}

FileBody& FileBody::operator=(FileBody&& other) noexcept {
    // Without this test, self-assignment would close the file it keeps.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        stream_ = std::move(other.stream_);
        streamed_ = other.streamed_;
        start_ = other.start_;
        size_ = other.size_;
    }
    return *this;
}

FileBody::~FileBody() {
    if (fd_ >= 0) ::close(fd_);
}

// Offsets count from the current window: start 100 and size 50 narrowed by (10, 20) give start 110
// and size 20. Files only.
void FileBody::narrow(std::uint64_t offset, std::uint64_t length) {
    assert(!stream_ && offset <= size_ && length <= size_ - offset);
    start_ += offset;
    size_ = length;
}

base::Result<std::size_t> FileBody::readAt(std::uint64_t offset, std::span<char> out) const {
    if (offset >= size_) return std::size_t{0};
    // With size 10, a 4-byte read at 8 yields 2 bytes.
    if (out.size() > size_ - offset) out = out.first(static_cast<std::size_t>(size_ - offset));
    if (stream_) {
        if (offset != streamed_) return base::Error{"a streamed body is read in order"};
        std::size_t got = 0;
        while (got < out.size()) {
            auto n = stream_->read(out.subspan(got));
            if (!n) return n.error();
            if (*n == 0) break;
            got += *n;
        }
        streamed_ += got;
        return got;
    }
    offset += start_;
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::errnoError("cannot read file");
        }
        // The file ended before size_; the caller sees a short count, which readAll turns into an
        // error.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Reads from offset 0, so a non-empty stream must not have been read before.
base::Result<std::string> FileBody::readAll() const {
    std::string bytes(static_cast<std::size_t>(size_), '\0');
    auto got = readAt(0, bytes);
    if (!got) return got.error();
    if (*got != bytes.size()) return base::Error{"file is shorter than its size"};
    return bytes;
}

}  // namespace server
