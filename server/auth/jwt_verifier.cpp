#include "server/auth/jwt_verifier.h"

namespace server::auth {
namespace {

AuthResult fail(std::string reason) {
    AuthResult r;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

JwtVerifier::JwtVerifier(JwtVerifierOptions options)
    : options_(std::move(options)), tokens_(options_.nowSeconds) {}
JwtVerifier::~JwtVerifier() = default;

void JwtVerifier::addIssuer(std::string issuer) { options_.issuers.push_back(std::move(issuer)); }

bool JwtVerifier::addJwks(std::string_view jwksJson, std::string& error) {
    auto added = tokens_.addJwks(jwksJson);
    if (!added) error = added.error().message;
    return added.ok();
}

AuthResult JwtVerifier::verify(const Request& request) const {
    const std::string header = request.header("authorization");
    if (header.empty()) return fail("missing Authorization: Bearer ID token");
    constexpr std::string_view kScheme = "bearer ";
    if (header.size() <= kScheme.size()) return fail("Authorization header is not a Bearer token");
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = header[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return fail("Authorization header is not a Bearer token");
    }
    std::string_view token(header);
    token.remove_prefix(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    return verifyToken(token);
}

AuthResult JwtVerifier::verifyToken(std::string_view token) const {
    net::IdTokenRules rules;
    rules.issuers = options_.issuers;
    rules.audience = options_.audience;
    auto claims = tokens_.verify(token, rules);
    if (!claims) return fail(claims.error().message);
    AuthResult ok;
    ok.ok = true;
    ok.identity.email = claims->email;
    ok.identity.name = claims->name;
    return ok;
}

}  // namespace server::auth
