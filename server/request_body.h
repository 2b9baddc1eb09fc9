#pragma once
// The body of a request as the listener read it: a small body in memory, a larger one in an
// unnamed temporary file of the listener's body folder, which the system removes once the last
// copy of the body is gone (copies share the file). Read it in pieces (readAt), hand the file on
// (file()), or take it whole (text()), which loads a file body into memory on its first call.
// A Request is handled by one thread at a time; a body is not shared between threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "server/file_body.h"

namespace server {

class RequestBody {
public:
    RequestBody() = default;
    RequestBody(std::string bytes) : memory_(std::move(bytes)) {}  // NOLINT: implicit, a body from text
    RequestBody(const char* bytes) : memory_(bytes) {}              // NOLINT
    static RequestBody inFile(FileBody file);

    std::uint64_t size() const { return file_ ? file_->size() : memory_.size(); }
    bool empty() const { return size() == 0; }
    // The file that holds the body, or nullptr when it is in memory.
    const FileBody* file() const { return file_.get(); }
    // Up to out.size() bytes from offset; fewer only at the end.
    base::Result<std::size_t> readAt(std::uint64_t offset, std::span<char> out) const;
    // The whole body. A file that cannot be read throws std::runtime_error: the listener answers
    // 500, as for any handler that fails unexpectedly. The bytes stay loaded while the body lives.
    const std::string& text() const;

private:
    std::string memory_;
    std::shared_ptr<const FileBody> file_;
    mutable std::shared_ptr<const std::string> loaded_;  // text() of a file body
};

}  // namespace server
