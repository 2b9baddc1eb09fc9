#pragma once
// The body of a reply, or the bytes a put stores, read in pieces so that a large one never sits in
// memory whole. It is either a regular file (it owns the descriptor; the size is taken when it is
// opened, and files here are replaced by rename, never changed in place, so an open file stays
// whole) or a stream of a known size read from the front, such as an object coming from a remote
// store. A file can be read at any offset; a stream only where the previous read ended.
// One thread at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace server {

// Bytes read once, from the front, in pieces. One thread at a time.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Up to out.size() bytes from what is left; fewer only at the end (0 there). An error (one
    // line) when the source fails; the stream is then done.
    virtual base::Result<std::size_t> read(std::span<char> out) = 0;
};

// Bytes in memory that outlive the stream.
class ViewStream final : public ByteStream {
public:
    explicit ViewStream(std::string_view bytes) : bytes_(bytes) {}
    base::Result<std::size_t> read(std::span<char> out) override;

private:
    std::string_view bytes_;
};

class FileBody {
public:
    // An error when the path is missing, not a regular file or cannot be opened.
    static base::Result<FileBody> open(const std::filesystem::path& path);
    // Takes an open descriptor (closed on failure too).
    static base::Result<FileBody> adopt(int fd);
    // size bytes that stream gives in order.
    static FileBody fromStream(std::unique_ptr<ByteStream> stream, std::uint64_t size);
    // Bytes in memory that outlive the body, read as a stream.
    static FileBody ofBytes(std::string_view bytes);
    FileBody(FileBody&& other) noexcept;
    FileBody& operator=(FileBody&& other) noexcept;
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
    ~FileBody();

    std::uint64_t size() const { return size_; }
    bool isStream() const { return stream_ != nullptr; }
    // Keeps only length bytes from offset (both within size()); offsets then count from there.
    // Files only.
    void narrow(std::uint64_t offset, std::uint64_t length);
    // Up to out.size() bytes from offset; fewer only at the end of the file (or of the window),
    // or where a stream ended early. A stream is read at the offset where its last read ended
    // (an error otherwise).
    base::Result<std::size_t> readAt(std::uint64_t offset, std::span<char> out) const;
    // The whole content, for small files and tests.
    base::Result<std::string> readAll() const;

private:
    FileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::unique_ptr<ByteStream> stream_;
    mutable std::uint64_t streamed_ = 0;  // what the stream has given so far
    std::uint64_t start_ = 0;  // where the window narrow() left begins in the file
    std::uint64_t size_ = 0;
};

}  // namespace server
