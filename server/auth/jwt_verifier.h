#pragma once
// Verifies "Authorization: Bearer" ID tokens the way Google ID tokens are verified: an RS256 JWT
// whose signature checks against one of the trusted RSA public keys, "iss" among the trusted
// issuers, "aud" equal to the OAuth web client ID, "exp" in the future and an "email" present
// (and "email_verified" not false). The checks are the shared ones of net/id_token.h; this class
// reads the request's header and answers with the server's Identity.
// Keys are added before the verifier is shared; verify() is then thread-safe and never throws.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/id_token.h"
#include "server/auth/identity.h"

namespace server::auth {

struct JwtVerifierOptions {
    std::vector<std::string> issuers;
    std::string audience;
    std::function<std::int64_t()> nowSeconds;  // empty: the system clock
};

class JwtVerifier final : public TokenVerifier {
  public:
    explicit JwtVerifier(JwtVerifierOptions options);
    ~JwtVerifier() override;
    JwtVerifier(const JwtVerifier&) = delete;
    JwtVerifier& operator=(const JwtVerifier&) = delete;

    // Adds every RSA key ("kty":"RSA", with "n" and "e") of a JWKS document. An error when the
    // document is malformed or holds no usable key; keys added before stay.
    base::Result<void> addJwks(std::string_view jwksJson);
    // Trusts tokens from issuer too. Set-up only: before the verifier serves its first request.
    void addIssuer(std::string issuer);
    std::size_t keyCount() const { return tokens_.keyCount(); }

    base::Result<Identity> verify(const Request& request) const override;
    base::Result<Identity> verifyToken(std::string_view token) const;

  private:
    net::IdTokenRules rules_;  // the issuers and the audience, made once (addIssuer adds to them)
    net::IdTokenVerifier tokens_;
};

}  // namespace server::auth
