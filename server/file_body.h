#pragma once
// A regular file opened for a reply to send as its body, read in pieces while it is sent so that
// a large file never sits in memory whole. It owns the descriptor; the size is taken when it is
// opened (files here are replaced by rename, never changed in place, so an open file stays whole).
// One thread at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"

namespace server {

class FileBody {
public:
    // An error when the path is missing, not a regular file or cannot be opened.
    static base::Result<FileBody> open(const std::filesystem::path& path);
    // Takes an open descriptor (closed on failure too).
    static base::Result<FileBody> adopt(int fd);
    FileBody(FileBody&& other) noexcept;
    FileBody& operator=(FileBody&& other) noexcept;
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
    ~FileBody();

    std::uint64_t size() const { return size_; }
    // Keeps only length bytes from offset (both within size()); offsets then count from there.
    void narrow(std::uint64_t offset, std::uint64_t length);
    // Up to out.size() bytes from offset; fewer only at the end of the file (or of the window).
    base::Result<std::size_t> readAt(std::uint64_t offset, std::span<char> out) const;
    // The whole content, for small files and tests.
    base::Result<std::string> readAll() const;

private:
    FileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t start_ = 0;  // where the window narrow() left begins in the file
    std::uint64_t size_ = 0;
};

}  // namespace server
