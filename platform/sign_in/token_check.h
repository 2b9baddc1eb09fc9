#pragma once
// The steps both providers share: reading the issuer's discovery document, verifying an ID token
// against the issuer's keys (fetched from its JWKS address) before anything in it is used, and
// taking a verified sign-in into the session. Frame-loop thread; done runs on it, from the
// request's completion.
#include <functional>
#include <string>

#include "base/result.h"
#include "net/id_token.h"
#include "platform/engine/http.h"
#include "platform/sign_in.h"
#include "platform/sign_in/oauth_messages.h"

namespace platform::sign_in {

// Timeouts of the sign-in's requests.
inline constexpr std::chrono::milliseconds kRequestTimeout{30'000};
inline constexpr std::uint64_t kReplyCap = 256 * 1024;

// A GET or POST of the sign-in, with its timeouts and reply cap.
engine::HttpRequest signInRequest(engine::HttpRequest request);

void fetchDiscovery(engine::HttpClient& http, const std::string& discoveryUrl,
                    std::function<void(base::Result<IssuerEndpoints>)> done);

// rules.issuers is set to the issuer's own name.
void verifyWithIssuerKeys(engine::HttpClient& http, const IssuerEndpoints& issuer, std::string idToken,
                          net::IdTokenRules rules, std::function<void(base::Result<net::IdTokenClaims>)> done);

// What an ID token of a sign-in must hold besides the issuer: the configured client as its audience
// and the nonce the sign-in sent. An account without an e-mail is still an account.
net::IdTokenRules signInTokenRules(const SignInConfiguration& configuration, std::string nonce);

// A verified sign-in: the session holds the token from now on, and the account is the caller's (its
// ID token only when the configuration asks for it).
SignInResult acceptSignIn(Session& session, const net::IdTokenClaims& claims, const std::string& idToken,
                          const SignInConfiguration& configuration);

SignInResult signInFailed(std::string message);

// "HTTP/1.1 400 Bad Request: invalid_grant: ..." or the connection error: one line for a message.
std::string describeFailure(const engine::HttpResponse& response);

}  // namespace platform::sign_in
