#pragma once
// The sign-in routes of plovik-server.
//
// Always: "POST /auth/signin", the cloud authentication service's token exchange: the request's
// "Authorization: Bearer" ID token is verified (TokenVerifier) and the answer is the account it
// names, {"displayName": ..., "email": ...}; a token that does not verify gets 401 with the reason.
//
// With a dev issuer, the OpenID Connect issuer the app signs in with on one machine:
//   GET  "/.well-known/openid-configuration"  discovery: issuer, endpoints, what is supported
//   GET  "/dev/oauth/jwks"                    the issuer's public key (JWKS)
//   GET  "/dev/oauth/authorize"               the authorization page: a small HTML form asking for
//                                             a display name and an e-mail, Approve and Cancel;
//                                             its one hidden field is the page's token, which
//                                             stands for the request (kept here for 10 minutes)
//   POST "/dev/oauth/authorize"               the form's answer: 303 to the redirect URI of the
//                                             page's request with "code" and "state", or
//                                             "error=access_denied". It needs that page's token
//                                             (good once) and the page's own origin: Origin
//                                             "http://" + Host, or without Origin a Sec-Fetch-Site
//                                             of same-origin; otherwise a 400 page
//   POST "/dev/oauth/token"                   the authorization code grant with PKCE (S256):
//                                             {"id_token", "access_token", "token_type", ...}
// The authorization request must name the audience as client_id, a loopback redirect URI
// ("http://127.0.0.1:PORT/...", "http://[::1]:PORT/..." or "http://localhost:PORT/..."), response
// type "code" and an S256 code challenge; anything else gets a 400 page and no redirect. A code is
// good once, for 120 seconds, and only with the client ID, redirect URI and code verifier of its
// request. The page, its answer and the token endpoint serve loopback clients only (the issuer
// signs a token for whatever e-mail is typed), and only under the server's loopback names in Host
// ("127.0.0.1:PORT", "localhost:PORT", "[::1]:PORT"; others get 421, so a rebound DNS name cannot
// drive them); discovery and keys are public. Pending pages and codes are kept per client (the
// redirect URI's host and port), at most 8 each: a client's ninth pushes out its oldest, and
// expired ones leave before every count, so a burst of approvals cannot crowd out another
// client's sign-in. The ID token carries the nonce of the page's request; the app, which made the
// nonce, checks it (the server's "/auth/signin" has no nonce of its own to compare).
// Handlers run on worker threads; the code store is locked.
#include <cstdint>
#include <functional>
#include <string>

#include "server/auth/identity.h"
#include "server/router.h"

namespace server::auth {

class DevIssuer;

struct AuthRouteDeps {
    const TokenVerifier* verifier = nullptr;  // null: "/auth/signin" answers 401
    const DevIssuer* devIssuer = nullptr;     // null: no issuer routes
    // The server's own base address ("http://127.0.0.1:PORT") once it listens; the discovery
    // document names its endpoints under it. Empty before then (answered 503).
    std::function<std::string()> baseUrl;
    std::function<std::int64_t()> nowSeconds;  // codes and tokens; empty: the system clock
};

// Adds the routes; the pointed-to objects must outlive the router's use.
void registerAuthRoutes(Router& router, const AuthRouteDeps& deps);

}  // namespace server::auth
