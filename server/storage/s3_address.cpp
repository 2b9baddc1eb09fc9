/*
 * Reads the object store's address from one string and checks its two halves, bucket and endpoint,
 * before a request is built from them. Text that fails a check gives an error and no partial
 * address.
 */
#include "server/storage/s3_address.h"

namespace server::storage {

bool isS3BucketName(std::string_view name) {
    // The length test comes first because front() and back() need a non-empty name.
    if (name.size() < 3 || name.size() > 63) return false;
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!alnum(name.front()) || !alnum(name.back())) return false;
    for (char c : name)
        if (!alnum(c) && c != '-' && c != '.') return false;
    return name.find("..") == std::string_view::npos;
}

base::Result<S3Address> parseS3Address(std::string_view text) {
    const base::Error form{"the blob store must be given as s3://BUCKET@http://HOST:PORT"};
    constexpr std::string_view scheme = "s3://";
    if (!text.starts_with(scheme)) return form;
    text.remove_prefix(scheme.size());
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return form;
    S3Address address;
    address.bucket = std::string(text.substr(0, at));
    if (!isS3BucketName(address.bucket)) return base::Error{"the bucket name is not one S3 accepts"};
    // Trailing slashes are dropped, since the bucket is later appended after a "/" of its own.
    std::string_view endpoint = text.substr(at + 1);
    while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
    std::string_view host;
    if (endpoint.starts_with("http://")) host = endpoint.substr(7);
    else if (endpoint.starts_with("https://")) host = endpoint.substr(8);
    else return form;
    // No user part (credentials stay out of the command line), path, query or odd character.
    if (host.empty()) return form;
    // A port, when given, is a number after the last colon outside brackets.
    const std::size_t colon = host.rfind(':');
    // In a bracketed IPv6 host without a port, the last colon lies inside the brackets and a "]"
    // follows it, so no port is looked for.
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return form;
        // A port with no host before it.
        if (colon == 0) return form;
    }
    // This also refuses a second "@", as well as "/", "?" and "%", anywhere after the scheme.
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return form;
    }
    address.endpoint = std::string(endpoint);
    return address;
}

}  // namespace server::storage
