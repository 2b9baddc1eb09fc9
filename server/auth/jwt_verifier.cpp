#include "server/auth/jwt_verifier.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/wall_clock.h"
#include "server/auth/base64url.h"

namespace server::auth {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

PkeyPtr rsaPublicKey(const std::string& n, const std::string& e) {
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr);
    BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* key = nullptr;
    if (bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) && (params = OSSL_PARAM_BLD_to_param(bld))) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        if (ctx && EVP_PKEY_fromdata_init(ctx) > 0) EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
        EVP_PKEY_CTX_free(ctx);
    }
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return PkeyPtr(key);
}

bool verifyRs256(EVP_PKEY* key, std::string_view signedPart, const std::string& signature) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return false;
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

base::Error fail(std::string reason) { return {std::move(reason)}; }

std::optional<nlohmann::json> decodeJsonPart(std::string_view part) {
    auto bytes = base64UrlDecode(part);
    if (!bytes) return std::nullopt;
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
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double v = it->get<double>();  // clamped: a cast of an out-of-range double is undefined
        if (v >= 9.2e18) return INT64_MAX;
        if (v <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

}  // namespace

struct JwtVerifier::Key {
    std::string kid;
    PkeyPtr pkey;
};

JwtVerifier::JwtVerifier(JwtVerifierOptions options) : options_(std::move(options)) {}
JwtVerifier::~JwtVerifier() = default;

void JwtVerifier::addIssuer(std::string issuer) { options_.issuers.push_back(std::move(issuer)); }

base::Result<void> JwtVerifier::addJwks(std::string_view jwksJson) {
    auto doc = nlohmann::json::parse(jwksJson, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("keys") || !doc["keys"].is_array())
        return base::Error{"JWKS is not a JSON object with a \"keys\" array"};
    std::size_t added = 0;
    for (const auto& k : doc["keys"]) {
        if (!k.is_object() || stringMember(k, "kty") != "RSA") continue;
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
    return {};
}

base::Result<Identity> JwtVerifier::verify(const Request& request) const {
    const std::string header = request.header("authorization");
    if (header.empty()) return fail("missing Authorization: Bearer ID token");
    constexpr std::string_view kScheme = "bearer ";
    if (header.size() <= kScheme.size() || !base::startsWithIgnoreCase(header, kScheme))
        return fail("Authorization header is not a Bearer token");
    std::string_view token(header);
    token.remove_prefix(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    return verifyToken(token);
}

base::Result<Identity> JwtVerifier::verifyToken(std::string_view token) const {
    if (token.size() > 16 * 1024) return fail("ID token too long");
    const std::size_t dot1 = token.find('.');
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
        return fail("ID token is not a JWT");
    auto header = decodeJsonPart(token.substr(0, dot1));
    auto claims = decodeJsonPart(token.substr(dot1 + 1, dot2 - dot1 - 1));
    auto signature = base64UrlDecode(token.substr(dot2 + 1));
    if (!header || !claims || !signature) return fail("ID token is not a JWT");
    if (stringMember(*header, "alg") != "RS256") return fail("ID token is not signed with RS256");

    const std::string kid = stringMember(*header, "kid");
    const std::string_view signedPart = token.substr(0, dot2);
    bool signatureOk = false;
    for (const auto& key : keys_) {
        if (!kid.empty() && !key->kid.empty() && key->kid != kid) continue;
        if (verifyRs256(key->pkey.get(), signedPart, *signature)) {
            signatureOk = true;
            break;
        }
    }
    if (!signatureOk) return fail("ID token signature does not verify");

    const auto& c = *claims;
    const std::string iss = stringMember(c, "iss");
    bool issuerOk = false;
    for (const auto& trusted : options_.issuers) issuerOk = issuerOk || trusted == iss;
    if (!issuerOk) return fail("ID token issuer is not trusted");

    bool audienceOk = false;
    if (auto it = c.find("aud"); it != c.end()) {
        if (it->is_string()) audienceOk = *it == options_.audience;
        if (it->is_array())
            for (const auto& a : *it) audienceOk = audienceOk || (a.is_string() && a == options_.audience);
    }
    if (!audienceOk) return fail("ID token is for another audience");

    const std::int64_t now = options_.nowSeconds ? options_.nowSeconds() : base::unixSeconds();
    auto exp = numericClaim(c, "exp");
    if (!exp) return fail("ID token has no expiry");
    if (*exp <= now) return fail("ID token has expired");

    if (!c.contains("email") || !c["email"].is_string() || c["email"].get<std::string>().empty())
        return fail("ID token holds no e-mail");
    if (auto it = c.find("email_verified"); it != c.end()) {
        const bool verified = it->is_boolean() ? it->get<bool>() : (it->is_string() && *it == "true");
        if (!verified) return fail("ID token e-mail is not verified");
    }
    Identity who;
    who.email = c["email"].get<std::string>();
    if (c.contains("name") && c["name"].is_string()) who.name = c["name"].get<std::string>();
    return who;
}

}  // namespace server::auth
