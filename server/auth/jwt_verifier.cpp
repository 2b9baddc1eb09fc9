/*
 * Turns a request's Authorization header into an Identity. verify isolates the bearer token and
 * verifyToken has tokens_ check it against rules_, the accepted issuers and audience, then copies
 * out the e-mail and name. Errors from tokens_ are passed on unchanged.
 */
#include "server/auth/jwt_verifier.h"

#include "base/ascii.h"

namespace server::auth {
namespace {

base::Error fail(std::string reason) { return {std::move(reason)}; }

}  // namespace

JwtVerifier::JwtVerifier(JwtVerifierOptions options) : tokens_(std::move(options.nowSeconds)) {
    rules_.issuers = std::move(options.issuers);
    rules_.audience = std::move(options.audience);
}
JwtVerifier::~JwtVerifier() = default;

void JwtVerifier::addIssuer(std::string issuer) { rules_.issuers.push_back(std::move(issuer)); }

base::Result<void> JwtVerifier::addJwks(std::string_view jwksJson) {
    auto added = tokens_.addJwks(jwksJson);
    if (!added) return added.error();
    return {};
}

base::Result<Identity> JwtVerifier::verify(const Request& request) const {
    const std::string header = request.header("authorization");
    if (header.empty()) return fail("missing Authorization: Bearer ID token");
    constexpr std::string_view kScheme = "bearer ";
    // The scheme matches in any letter case. The header must be longer than the 7 characters of
    // "bearer ", so that something follows the scheme.
    if (header.size() <= kScheme.size() || !base::startsWithIgnoreCase(header, kScheme))
        return fail("Authorization header is not a Bearer token");
    // The view points into header, which stays alive until verifyToken returns.
    std::string_view token(header);
    token.remove_prefix(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    return verifyToken(token);
}

base::Result<Identity> JwtVerifier::verifyToken(std::string_view token) const {
    auto claims = tokens_.verify(token, rules_);
    if (!claims) return claims.error();
    Identity who;
    who.email = claims->email;
    who.name = claims->name;
    return who;
}

}  // namespace server::auth
