#pragma once
// The steps both providers share: reading the issuer's discovery document, and verifying an ID
// token against the issuer's keys (fetched from its JWKS address) before anything in it is used.
// Frame-loop thread; done runs on it, from the request's completion.
#include <functional>
#include <string>

#include "base/result.h"
#include "net/id_token.h"
#include "platform/engine/http.h"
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

// "HTTP/1.1 400 Bad Request: invalid_grant: ..." or the connection error: one line for a message.
std::string describeFailure(const engine::HttpResponse& response);

}  // namespace platform::sign_in
