/*
 * Wraps OpenSSL's digest and random generator in string-based calls, and forms tokens and PKCE
 * challenges by passing their output through base64url.
 */
#include "net/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "net/base64url.h"

namespace net {

std::string sha256(std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // A failed digest gives an empty string, not an error.
    if (EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), len);
}

base::Result<std::string> secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        return base::Error{"no secure random bytes"};
    return out;
}

base::Result<std::string> secureRandomToken(std::size_t count) {
    auto bytes = secureRandomBytes(count);
    // A generator failure is passed on unchanged, so no token is made without random bytes.
    if (!bytes) return bytes.error();
    return base64UrlEncode(*bytes);
}

std::string pkceChallenge(std::string_view verifier) { return base64UrlEncode(sha256(verifier)); }

}  // namespace net
