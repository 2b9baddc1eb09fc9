#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "net/base64url.h"
#include "net/id_token.h"

namespace fuzz {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr const char* kIssuer = "https://issuer.fuzz";
constexpr const char* kAudience = "fuzz-client";
constexpr const char* kNonce = "fuzz-nonce";

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// One RSA key for the whole run (made once: key generation is slow): the fuzzer signs with it, the
// verifier trusts it. 1024 bits keeps signing cheap; the parser does not care about the size.
struct SigningKey {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey;
    net::IdTokenVerifier verifier{[] { return kNow; }};

    SigningKey() : pkey(EVP_RSA_gen(1024)) {
        fuzzCheck(pkey != nullptr, "an RSA key can be made");
        const std::string jwks = R"({"keys":[{"kty":"RSA","alg":"RS256","use":"sig","kid":"fuzz","n":")" +
                                 component(OSSL_PKEY_PARAM_RSA_N) + R"(","e":")" +
                                 component(OSSL_PKEY_PARAM_RSA_E) + R"("}]})";
        fuzzCheck(verifier.addJwks(jwks).ok(), "the fuzz key's JWKS is accepted");
    }

    std::string component(const char* name) const {
        BIGNUM* bn = nullptr;
        fuzzCheck(EVP_PKEY_get_bn_param(pkey.get(), name, &bn) == 1, "an RSA key has n and e");
        std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
        BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
        BN_free(bn);
        return net::base64UrlEncode(bytes);
    }

    std::string sign(std::string_view signedPart) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::size_t length = 0;
        std::string signature;
        const auto* in = reinterpret_cast<const unsigned char*>(signedPart.data());
        bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pkey.get()) == 1 &&
                  EVP_DigestSign(ctx, nullptr, &length, in, signedPart.size()) == 1;
        if (ok) {
            signature.resize(length);
            ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length, in,
                                signedPart.size()) == 1;
            signature.resize(length);
        }
        EVP_MD_CTX_free(ctx);
        fuzzCheck(ok, "the fuzz key signs");
        return signature;
    }
};

const SigningKey& signingKey() {
    static const SigningKey key;
    return key;
}

// What a token the verifier accepted must say, whatever else it holds.
void checkAccepted(const net::IdTokenClaims& claims, const net::IdTokenRules& rules) {
    fuzzCheck(claims.issuer == kIssuer, "an accepted token's issuer is trusted");
    fuzzCheck(claims.expiresAt > kNow, "an accepted token has not expired");
    fuzzCheck(!claims.email.empty(), "an accepted token names an e-mail");
    fuzzCheck(!rules.nonce || claims.nonce == *rules.nonce, "an accepted token carries the expected nonce");
}

}  // namespace

// The first byte chooses what the rest is: 0 a whole token (header, claims and signature as
// given), 1 a JWKS document, 2 a header and claims (JSON texts, one line each; claims alone when
// there is no line break) that the fuzzer signs with the trusted key, so the checks after the
// signature are reached too. Bit 2 of the first byte asks for a nonce.
int fuzzIdToken(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 3;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    net::IdTokenRules rules;
    rules.issuers = {kIssuer};
    rules.audience = kAudience;
    if (data[0] & 4) rules.nonce = kNonce;
    const SigningKey& key = signingKey();

    if (mode == 0) {
        if (auto claims = key.verifier.verify(rest, rules); claims.ok()) checkAccepted(*claims, rules);
        return 0;
    }
    if (mode == 1) {
        net::IdTokenVerifier verifier([] { return kNow; });
        auto added = verifier.addJwks(rest);
        fuzzCheck(added.ok() ? *added >= 1 && verifier.keyCount() == *added : verifier.keyCount() == 0,
                  "the verifier holds exactly the keys it says it added");
        fuzzCheck(!added.ok() || rest.find('\0') == std::string_view::npos,
                  "a key set with a NUL byte is refused");
        return 0;
    }
    const std::size_t newline = rest.find('\n');
    const std::string_view header =
        newline == std::string_view::npos ? R"({"alg":"RS256","kid":"fuzz"})" : rest.substr(0, newline);
    const std::string_view claimsText = newline == std::string_view::npos ? rest : rest.substr(newline + 1);
    const std::string signedPart = net::base64UrlEncode(header) + "." + net::base64UrlEncode(claimsText);
    std::string signature = net::base64UrlEncode(key.sign(signedPart));
    auto claims = key.verifier.verify(signedPart + "." + signature, rules);
    if (!claims.ok()) return 0;
    checkAccepted(*claims, rules);
    fuzzCheck((std::string(header) + std::string(claimsText)).find('\0') == std::string::npos,
              "a token whose JSON holds a NUL byte is refused");
    // The same token with a changed signature is refused.
    signature[0] = signature[0] == 'A' ? 'B' : 'A';
    fuzzCheck(!key.verifier.verify(signedPart + "." + signature, rules).ok(),
              "a changed signature is refused");
    return 0;
}

}  // namespace fuzz
