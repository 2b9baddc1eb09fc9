#pragma once
// Hashes and random identifiers of the object store. Any thread.
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace server::cloud {

// Incremental MD5 whose result is given in base64, the form object metadata carries ("md5Hash").
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void update(std::string_view bytes);
    // Ends the hash; call once.
    std::string finishBase64();

private:
    struct Impl;  // keeps OpenSSL's context type out of this header
    std::unique_ptr<Impl> impl_;
};

std::string md5Base64(std::string_view bytes);

// A download token: 36 characters, five groups of lower-case hexadecimal digits of lengths 8, 4, 4,
// 4 and 12 joined by '-' (a version 4 UUID) from OpenSSL's random generator. An error when the
// generator fails, which the caller reports as a server error.
base::Result<std::string> newDownloadToken();
// 32 random lower-case hexadecimal digits, for the store's own file names.
base::Result<std::string> newFileId();

}  // namespace server::cloud
