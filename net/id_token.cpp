/*
 * Checks RS256-signed JSON Web Tokens against RSA public keys taken from key sets, and returns the
 * claims of a token that passes. A key has to be stored through addJwks before verify can succeed,
 * and verify only reads the stored keys. It settles the signature before it judges issuer,
 * audience, expiry, nonce and e-mail, and the first failed check ends the call with its own
 * reason. Malformed JSON or base64url becomes an error result, because parsing runs with
 * exceptions turned off.
 */
#include "net/id_token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <climits>
#include <nlohmann/json.hpp>

#include "base/wall_clock.h"
#include "net/base64url.h"
#include "net/json_depth.h"

namespace net {
namespace {

// Compared with the encoded token before anything is decoded: 16384 bytes pass, 16385 are refused.
constexpr std::size_t kMaxTokenBytes = 16 * 1024;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Builds a public key from big-endian modulus and exponent bytes; the exponent bytes 01 00 01, for
// example, mean 65537. A failure at any step leaves key null, and the caller tests for that.
PkeyPtr rsaPublicKey(const std::string& n, const std::string& e) {
    BIGNUM* bn =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr);
    BIGNUM* be =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* key = nullptr;
    // The builder refers to bn and be until OSSL_PARAM_BLD_to_param copies their values, so
    // neither may be freed before that call.
    if (bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) && (params = OSSL_PARAM_BLD_to_param(bld))) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        if (ctx && EVP_PKEY_fromdata_init(ctx) > 0) EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
        EVP_PKEY_CTX_free(ctx);
    }
    // Success and failure share this cleanup, since these OpenSSL free functions accept null.
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return PkeyPtr(key);
}

// The signed bytes are the encoded header and payload with the dot between them, not their decoded
// form. An RSA key defaults to PKCS#1 v1.5 padding here, which is what RS256 means. OpenSSL
// reports errors as zero or negative values, so only exactly 1 counts as a match.
bool verifyRs256(EVP_PKEY* key, std::string_view signedPart, const std::string& signature) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return false;
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// The false passed to parse makes bad JSON come back as a discarded value instead of an exception.
// Valid JSON that is not an object, such as [1], also gives nullopt, so callers can look up
// members directly.
std::optional<nlohmann::json> decodeJsonPart(std::string_view part) {
    auto bytes = base64UrlDecode(part);
    if (!bytes || holdsNulByte(*bytes)) return std::nullopt;
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// A member of a JSON object read as text: "" when it is missing or not a string, so that a token
// or key set of the wrong shape is refused instead of throwing.
std::string stringMember(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> numericClaim(const nlohmann::json& claims, const char* name) {
    auto it = claims.find(name);
    if (it == claims.end()) return std::nullopt;
    // Tested first because is_number_integer is also true for unsigned values, and one above
    // INT64_MAX would not survive the signed read below.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double v = it->get<double>();  // clamped: a cast of an out-of-range double is undefined
        // 9.2e18 lies just below 2^63 (about 9.223e18), so whatever reaches the cast fits. A claim
        // of 1e30 becomes INT64_MAX, and 1700000000.9 is cut to 1700000000.
        if (v >= 9.2e18) return INT64_MAX;
        if (v <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

base::Error refused(std::string reason) { return base::Error{std::move(reason)}; }

}  // namespace

// Key is complete from here on, which the defaulted destructor and moves below need in order to
// destroy held keys.
struct IdTokenVerifier::Key {
    std::string kid;
    PkeyPtr pkey;
};

IdTokenVerifier::IdTokenVerifier(std::function<std::int64_t()> nowSeconds)
    : nowSeconds_(std::move(nowSeconds)) {}
IdTokenVerifier::~IdTokenVerifier() = default;
IdTokenVerifier::IdTokenVerifier(IdTokenVerifier&&) noexcept = default;
IdTokenVerifier& IdTokenVerifier::operator=(IdTokenVerifier&&) noexcept = default;

// Appends to the keys of earlier calls and returns how many this call added. Unusable entries are
// skipped one by one, so a set with one EC key and two usable RSA keys returns 2. It is an error
// only when nothing was added, and earlier keys stay in place even then.
base::Result<std::size_t> IdTokenVerifier::addJwks(std::string_view jwksJson) {
    auto doc = holdsNulByte(jwksJson) ? nlohmann::json(nlohmann::json::value_t::discarded)
                                  : nlohmann::json::parse(jwksJson, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("keys") || !doc["keys"].is_array())
        return base::Error{"JWKS is not a JSON object with a \"keys\" array"};
    std::size_t added = 0;
    for (const auto& k : doc["keys"]) {
        if (!k.is_object() || stringMember(k, "kty") != "RSA") continue;
        // alg and use are optional in a key, so only a present, different value rules the entry
        // out.
        if (k.contains("alg") && k["alg"] != "RS256") continue;
        if (k.contains("use") && k["use"] != "sig") continue;
        if (!k.contains("n") || !k["n"].is_string() || !k.contains("e") || !k["e"].is_string()) continue;
        auto n = base64UrlDecode(k["n"].get<std::string>());
        auto e = base64UrlDecode(k["e"].get<std::string>());
        if (!n || !e || n->empty() || e->empty()) continue;
        PkeyPtr pkey = rsaPublicKey(*n, *e);
        if (!pkey) continue;
        auto key = std::make_unique<Key>();
        key->kid = stringMember(k, "kid");
        key->pkey = std::move(pkey);
        keys_.push_back(std::move(key));
        ++added;
    }
    if (added == 0) return base::Error{"JWKS holds no usable RS256 key"};
    return added;
}

base::Result<IdTokenClaims> IdTokenVerifier::verify(std::string_view token, const IdTokenRules& rules) const {
    if (token.size() > kMaxTokenBytes) return refused("ID token too long");
    const std::size_t dot1 = token.find('.');
    // With no first dot, dot2 becomes npos as well, so the next test catches both "a" and "a.b";
    // its second search catches "a.b.c.d".
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
        return refused("ID token is not a JWT");
    auto header = decodeJsonPart(token.substr(0, dot1));
    auto claims = decodeJsonPart(token.substr(dot1 + 1, dot2 - dot1 - 1));
    auto signature = base64UrlDecode(token.substr(dot2 + 1));
    if (!header || !claims || !signature) return refused("ID token is not a JWT");
    // The algorithm is fixed here rather than chosen by the token's own header.
    if (stringMember(*header, "alg") != "RS256") return refused("ID token is not signed with RS256");

    const std::string kid = stringMember(*header, "kid");
    const std::string_view signedPart = token.substr(0, dot2);
    bool signatureOk = false;
    for (const auto& key : keys_) {
        // A key is passed over only when both sides carry an id and they differ. A token with kid
        // "a" is tried against keys named "a" and unnamed ones; a token without a kid is tried
        // against each key until one verifies.
        if (!kid.empty() && !key->kid.empty() && key->kid != kid) continue;
        if (verifyRs256(key->pkey.get(), signedPart, *signature)) {
            signatureOk = true;
            break;
        }
    }
    if (!signatureOk) return refused("ID token signature does not verify");

    const auto& c = *claims;
    IdTokenClaims out;
    out.issuer = stringMember(c, "iss");
    bool issuerOk = false;
    for (const auto& trusted : rules.issuers)
        issuerOk = issuerOk || (!out.issuer.empty() && trusted == out.issuer);
    if (!issuerOk) return refused("ID token issuer is not trusted");

    // aud may be one string or an array, where a single matching string is enough. An empty
    // rules.audience matches nothing, so the token is refused.
    bool audienceOk = false;
    if (auto it = c.find("aud"); it != c.end() && !rules.audience.empty()) {
        if (it->is_string()) audienceOk = *it == rules.audience;
        if (it->is_array())
            for (const auto& a : *it) audienceOk = audienceOk || (a.is_string() && a == rules.audience);
    }
    if (!audienceOk) return refused("ID token is for another audience");

    const std::int64_t now = nowSeconds_ ? nowSeconds_() : base::unixSeconds();
    auto exp = numericClaim(c, "exp");
    if (!exp) return refused("ID token has no expiry");
    // The expiry second itself is already too late: with exp 1000, a clock at 999 passes and one
    // at 1000 does not.
    if (*exp <= now) return refused("ID token has expired");
    out.expiresAt = *exp;

    out.nonce = stringMember(c, "nonce");
    // A missing nonce reads as "", so it fails against any non-empty expected value.
    if (rules.nonce && out.nonce != *rules.nonce) return refused("ID token nonce does not match the sign-in");

    out.email = stringMember(c, "email");
    if (rules.requireEmail && out.email.empty()) return refused("ID token holds no e-mail");
    if (!out.email.empty())
        if (auto it = c.find("email_verified"); it != c.end()) {
            // Takes the flag as a boolean or as the string "true"; any other form, such as the
            // number 1, counts as not verified.
            const bool verified = it->is_boolean() ? it->get<bool>() : (it->is_string() && *it == "true");
            if (!verified) return refused("ID token e-mail is not verified");
        }
    out.subject = stringMember(c, "sub");
    out.name = stringMember(c, "name");
    return out;
}

}  // namespace net
