/*
 * Keeps one RSA key and signs RS256 tokens with it. Opening from a key file or from a KeyKeeping
 * store first settles on one PEM text, making a 2048-bit key when none is there, and fromPem()
 * then derives the modulus, exponent and key ID from it. From then on that state is read, not
 * changed: mint() builds the claims and passes them to signClaims(), which signs under the same
 * key ID that publicJwks() publishes, so a verifier can match token and key.
 */
#include "server/auth/dev_issuer.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "net/base64url.h"
#include "net/crypto.h"
#include "server/storage/atomic_file.h"

namespace server::auth {
namespace {

using net::base64UrlEncode;
using net::sha256;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Gives a number of the key as big-endian bytes without leading zeros, the form a JWK needs once
// encoded: exponent 65537 becomes the bytes 01 00 01. Empty when the key has no such number.
// OpenSSL allocates bn because it starts null, so it is freed here.
std::string bnParam(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return {};
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return bytes;
}

// Null when the text holds no readable private key. The BIO reads the string in place, so pem must
// outlive it.
PkeyPtr loadPrivateKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return PkeyPtr(key);
}

std::string privateKeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    std::string pem;
    if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        // data points into the BIO's own buffer, so the text is copied out before BIO_free().
        const long len = BIO_get_mem_data(bio, &data);
        if (len > 0) pem.assign(data, static_cast<std::size_t>(len));
    }
    BIO_free(bio);
    return pem;
}

}  // namespace

struct DevIssuer::Impl {
    PkeyPtr key;
    std::string kid;
    std::string n;
    std::string e;
};

DevIssuer::DevIssuer(Key, std::unique_ptr<Impl> impl, std::string issuer, std::string audience)
    : impl_(std::move(impl)), issuer_(std::move(issuer)), audience_(std::move(audience)) {}
// Defined here because destroying impl_ needs the complete Impl.
DevIssuer::~DevIssuer() = default;

base::Result<std::unique_ptr<DevIssuer>> DevIssuer::openOrCreate(const std::filesystem::path& dataDir,
                                                                 std::string issuer, std::string audience) {
    return openKeyFile(dataDir / kDevIssuerKeyFile, std::move(issuer), std::move(audience));
}

base::Result<std::unique_ptr<DevIssuer>> DevIssuer::openKeyFile(const std::filesystem::path& file,
                                                                std::string issuer, std::string audience) {
    auto impl = std::make_unique<Impl>();
    auto pem = storage::readWholeFile(file);
    // A read that fails for another reason than a missing file also comes here, but cannot cost an
    // existing key: link() below does not replace a file.
    if (!pem) {
        impl->key.reset(EVP_RSA_gen(2048));
        if (!impl->key) return base::Error{"cannot make the dev issuer key"};
        const std::string newPem = privateKeyPem(impl->key.get());
        if (newPem.empty()) return base::Error{"cannot encode the dev issuer key"};
        // Made whole beside the file, then linked to its name only if none is there yet: of
        // instances that share a key file and start together, one makes it and all load that one.
        // Named per process and per call: servers in one process may start together too.
        static std::atomic<unsigned> madeCount{0};
        // For "dev_issuer_key.pem", process 4242 and the first call this is
        // "..dev_issuer_key.pem.tmp.new.4242.0". It sits in the same folder because a hard link
        // cannot cross file systems.
        const std::filesystem::path made =
            file.parent_path() / (".." + file.filename().string() + ".tmp.new." + std::to_string(::getpid()) + "." +
                                  std::to_string(madeCount++));
        if (auto stored = storage::writeFileAtomically(made, newPem, 0600); !stored)
            return base::Error{"cannot store the dev issuer key: " + stored.error().message};
        const bool linked = ::link(made.c_str(), file.c_str()) == 0;
        // Saved at once, as unlink() may overwrite errno.
        const int linkErrno = errno;
        ::unlink(made.c_str());
        // EEXIST means another instance stored its key first, which is as good as success.
        if (!linked && linkErrno != EEXIST)
            return base::Error{std::string("cannot store the dev issuer key: ") + std::strerror(linkErrno)};
        // Read back rather than reusing newPem, so an instance that lost the race takes the
        // winner's key.
        pem = storage::readWholeFile(file);
        if (!pem) return base::Error{"cannot read the dev issuer key \"" + file.filename().string() + "\""};
    }
    std::error_code ec;
    // Narrows a file that was already there with a wider mode. Passing ec keeps a failure from
    // throwing, and opening goes on.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    return fromPem(*pem, "\"" + file.filename().string() + "\"", std::move(issuer), std::move(audience));
}

base::Result<std::unique_ptr<DevIssuer>> DevIssuer::openKept(const KeyKeeping& keeping, std::string issuer,
                                                             std::string audience) {
    auto kept = keeping.load();
    // A failed load ends here, apart from "no key kept", so an unreachable store does not lead to
    // a second key.
    if (!kept) return kept.error();
    if (!*kept) {
        PkeyPtr made(EVP_RSA_gen(2048));
        if (!made) return base::Error{"cannot make the dev issuer key"};
        const std::string newPem = privateKeyPem(made.get());
        if (newPem.empty()) return base::Error{"cannot encode the dev issuer key"};
        // The answer may be another server's key, and that one is used instead of the key just
        // made.
        auto winner = keeping.keep(newPem);
        if (!winner) return winner.error();
        *kept = std::move(winner).value();
    }
    return fromPem(**kept, "kept with the records", std::move(issuer), std::move(audience));
}

base::Result<std::unique_ptr<DevIssuer>> DevIssuer::fromPem(const std::string& pem, const std::string& where,
                                                            std::string issuer, std::string audience) {
    auto impl = std::make_unique<Impl>();
    impl->key = loadPrivateKey(pem);
    // A key of another type, such as EC, parses too but cannot sign RS256 and has no modulus.
    if (!impl->key || EVP_PKEY_get_base_id(impl->key.get()) != EVP_PKEY_RSA)
        return base::Error{"cannot read the dev issuer key " + where};
    impl->n = bnParam(impl->key.get(), OSSL_PKEY_PARAM_RSA_N);
    impl->e = bnParam(impl->key.get(), OSSL_PKEY_PARAM_RSA_E);
    if (impl->n.empty() || impl->e.empty()) return base::Error{"cannot read the dev issuer public key"};
    // Derived from the modulus alone, so the same key has the same ID after a restart and on every
    // server sharing it. The 12 bytes make 16 base64url characters.
    impl->kid = base64UrlEncode(sha256(impl->n).substr(0, 12));
    return std::make_unique<DevIssuer>(Key{}, std::move(impl), std::move(issuer), std::move(audience));
}

std::string DevIssuer::publicJwks() const {
    nlohmann::json key = {{"kty", "RSA"},          {"alg", "RS256"}, {"use", "sig"}, {"kid", impl_->kid},
                          {"n", base64UrlEncode(impl_->n)}, {"e", base64UrlEncode(impl_->e)}};
    return nlohmann::json{{"keys", nlohmann::json::array({key})}}.dump();
}

// The signature covers the encoded header and claims with the dot between them. claimsJson is
// signed as given, without a check of its content.
std::string DevIssuer::signClaims(const std::string& claimsJson) const {
    const nlohmann::json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", impl_->kid}};
    const std::string signingInput = base64UrlEncode(header.dump()) + "." + base64UrlEncode(claimsJson);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return {};
    std::string signature;
    std::size_t len = 0;
    // The first EVP_DigestSign() has no output buffer and just reports the size needed, 256 bytes
    // for a 2048-bit key. The second one signs and sets len to the length written.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, impl_->key.get()) == 1 &&
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(signingInput.data()),
                       signingInput.size()) == 1) {
        signature.resize(len);
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &len,
                           reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) == 1)
            signature.resize(len);
        else
            signature.clear();
    }
    EVP_MD_CTX_free(ctx);
    if (signature.empty()) return {};
    return signingInput + "." + base64UrlEncode(signature);
}

std::string DevIssuer::mint(const std::string& email, const std::string& displayName, std::int64_t nowSeconds,
                            std::int64_t lifetimeSeconds, const std::string& nonce) const {
    // "sub" is a hash of the e-mail, so an account keeps its subject across tokens without a
    // stored table. The e-mail is hashed as spelled: another letter case gives another subject.
    nlohmann::json claims = {{"iss", issuer_},
                             {"aud", audience_},
                             {"sub", base64UrlEncode(sha256(email).substr(0, 16))},
                             {"email", email},
                             {"email_verified", true},
                             {"name", displayName},
                             {"iat", nowSeconds},
                             {"exp", nowSeconds + lifetimeSeconds}};
    if (!nonce.empty()) claims["nonce"] = nonce;
    // With the default handler, dump() would throw on a display name that is not valid UTF-8;
    // replace puts U+FFFD there.
    return signClaims(claims.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace server::auth
