/*
 * Serves a body from memory_ or from file_, where a set file_ decides; only text() brings a file's
 * bytes into memory, and keeps them in loaded_.
 */
#include "server/request_body.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace server {

RequestBody RequestBody::inFile(FileBody file) {
    RequestBody body;
    body.file_ = std::make_shared<const FileBody>(std::move(file));
    return body;
}

base::Result<std::size_t> RequestBody::readAt(std::uint64_t offset, std::span<char> out) const {
    if (file_) return file_->readAt(offset, out);
    // Must come before the subtraction, which would wrap around for an offset past the end.
    if (offset >= memory_.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(out.size(), memory_.size() - static_cast<std::size_t>(offset));
    std::memcpy(out.data(), memory_.data() + offset, n);
    return n;
}

const std::string& RequestBody::text() const {
    if (!file_) return memory_;
    // Filled once, so later calls return the same string.
    if (!loaded_) {
        auto all = file_->readAll();
        if (!all) throw std::runtime_error("cannot read a request body: " + all.error().message);
        loaded_ = std::make_shared<const std::string>(std::move(all).value());
    }
    return *loaded_;
}

}  // namespace server
