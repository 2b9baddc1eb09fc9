/*
 * Computes MD5 hashes and draws random identifiers through OpenSSL. An Md5 object is fed by any
 * number of update calls and ended by one finishBase64; md5Base64 does the same for bytes already
 * in memory. Both identifier functions take 16 random bytes, write them in hex and report a
 * generator failure as an error.
 */
#include "server/cloud/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cassert>

namespace server::cloud {
namespace {

std::string hex(const unsigned char* bytes, size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xF]);
    }
    return out;
}

}  // namespace

struct Md5::Impl {
    EVP_MD_CTX* ctx = nullptr;
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5() : impl_(std::make_unique<Impl>()) {
    impl_->ctx = EVP_MD_CTX_new();
    const int ok = impl_->ctx && EVP_DigestInit_ex(impl_->ctx, EVP_md5(), nullptr);
    assert(ok);
    (void)ok;
}

Md5::~Md5() = default;

void Md5::update(std::string_view bytes) { EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size()); }

std::string Md5::finishBase64() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(impl_->ctx, digest.data(), &len);
    // Room for the longest digest in base64 plus the NUL that EVP_EncodeBlock writes; n leaves the
    // NUL out. MD5's 16 bytes give 24 characters.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> out{};
    const int n = EVP_EncodeBlock(out.data(), digest.data(), static_cast<int>(len));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

std::string md5Base64(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes);
    return md5.finishBase64();
}

base::Result<std::string> newDownloadToken() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) return base::Error{"random generator failed"};
    // These two bytes supply the digits that open the third and fourth groups: 0xB7 in b[6]
    // becomes 0x47, and b[8] ends up between 0x80 and 0xBF, so its group starts with 8, 9, a or b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string h = hex(b.data(), b.size());
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

base::Result<std::string> newFileId() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) return base::Error{"random generator failed"};
    return hex(b.data(), b.size());
}

}  // namespace server::cloud
