/*
 * Decides whether a name from a request is acceptable, with one chain of tests per kind that stops
 * at the first failure and returns its reason. Bucket names and database keys go through checkName
 * whole, object names segment by segment, and content types have a character test of their own.
 */
#include "server/cloud/cloud_names.h"

#include <string>

namespace server::cloud {
namespace {

base::Result<void> named(const char* what, base::Result<void> checked) {
    if (!checked) return base::Error{std::string(what) + ": " + checked.error().message};
    return {};
}

}  // namespace

base::Result<void> checkBucketName(std::string_view name) { return named("bucket name", checkName(name)); }

base::Result<void> checkObjectName(std::string_view name) {
    if (name.empty()) return base::Error{"object name is empty"};
    if (name.size() > kMaxObjectNameBytes) return base::Error{"object name is longer than 1024 bytes"};
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
        // Catches every form of empty segment: "/a", "a//b", and "a/", where start equals the size
        // and no further slash is found.
        if (end == start) return base::Error{"object name has an empty segment"};
        if (auto ok = checkName(name.substr(start, end - start)); !ok)
            return base::Error{"object name segment: " + ok.error().message};
        if (slash == std::string_view::npos) return {};
        start = slash + 1;
    }
}

base::Result<void> checkDbKey(std::string_view key) {
    if (auto ok = named("key", checkName(key)); !ok) return ok;
    if (key.find_first_of(".$#[]") != std::string_view::npos) return base::Error{"key holds one of . $ # [ ] /"};
    return {};
}

base::Result<void> checkContentType(std::string_view type) {
    if (type.size() > kMaxContentTypeBytes) return base::Error{"content type is too long"};
    for (char ch : type) {
        const auto c = static_cast<unsigned char>(ch);
        // Refuses tab and DEL too, and bytes from 0x80 up; an empty type passes.
        if (c < 0x20 || c >= 0x7F) return base::Error{"content type holds a character outside printable ASCII"};
    }
    return {};
}

}  // namespace server::cloud
