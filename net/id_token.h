#pragma once
// Verification of OpenID Connect ID tokens the way Google's are verified, shared by the app (which
// checks the token its sign-in receives before trusting anything in it) and plovik-server (which
// checks the Bearer token of every publishing request). An ID token is accepted only when it is a
// JWT signed with RS256 by one of the RSA keys added from a JWKS document, its "iss" is one of the
// trusted issuers, its "aud" (a string or an array) names the audience (the OAuth web client ID),
// its "exp" lies in the future, its "nonce" equals the expected one when one is expected, and,
// unless the rules say otherwise, it holds an "email" that is not marked unverified.
//
// Failures are one line that never holds the token. OpenSSL and the JSON reader stay inside
// net/id_token.cpp. Keys are added before the verifier is shared; verify() is then thread-safe.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace net {

// What a verified token says about its holder.
struct IdTokenClaims {
    std::string issuer;
    std::string subject;
    std::string email;           // "" when the token holds none (only with requireEmail false)
    std::string name;            // the display name; "" when the token holds none
    std::string nonce;           // "" when the token holds none
    std::int64_t expiresAt = 0;  // seconds since the epoch
};

struct IdTokenRules {
    std::vector<std::string> issuers;  // trusted "iss" values
    std::string audience;              // the OAuth web client ID "aud" must name
    std::optional<std::string> nonce;  // when set, "nonce" must equal it
    bool requireEmail = true;
};

class IdTokenVerifier {
  public:
    // nowSeconds: the clock "exp" is compared with; empty uses the system clock.
    explicit IdTokenVerifier(std::function<std::int64_t()> nowSeconds = {});
    ~IdTokenVerifier();
    IdTokenVerifier(IdTokenVerifier&&) noexcept;
    IdTokenVerifier& operator=(IdTokenVerifier&&) noexcept;

    // Adds every usable RSA signing key ("kty":"RSA" with "n" and "e"; "alg" RS256 and "use" sig
    // when given) of a JWKS document and returns how many. Fails when the document is malformed
    // or holds no usable key; keys added before stay.
    base::Result<std::size_t> addJwks(std::string_view jwksJson);
    std::size_t keyCount() const { return keys_.size(); }

    base::Result<IdTokenClaims> verify(std::string_view token, const IdTokenRules& rules) const;

  private:
    struct Key;
    std::function<std::int64_t()> nowSeconds_;
    std::vector<std::unique_ptr<Key>> keys_;
};

}  // namespace net
