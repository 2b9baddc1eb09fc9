/*
 * Carries a sign-in from the issuer's address to an accepted account. fetchDiscovery yields the
 * endpoints, verifyWithIssuerKeys fetches the keys they name and checks the token, and
 * acceptSignIn records the verified claims in the session. Each step passes either a value or an
 * error message to its callback, so a caller chains the next step from there and stops at the
 * first error.
 */
#include "platform/sign_in/token_check.h"

namespace platform::sign_in {

engine::HttpRequest signInRequest(engine::HttpRequest request) {
    request.connectTimeout = std::chrono::milliseconds(10'000);
    request.totalTimeout = kRequestTimeout;
    request.maxResponseBytes = kReplyCap;
    return request;
}

std::string describeFailure(const engine::HttpResponse& response) {
    // Only an HTTP error reply has a body worth searching for an OAuth error; for other outcomes
    // the client's own error text is all there is.
    if (response.outcome != engine::HttpOutcome::HttpError) return response.error;
    const std::string detail = oauthErrorText(response.body);
    return detail.empty() ? response.error : response.error + ": " + detail;
}

void fetchDiscovery(engine::HttpClient& http, const std::string& discoveryUrl,
                    std::function<void(base::Result<IssuerEndpoints>)> done) {
    if (!isAllowedEndpoint(discoveryUrl)) {
        // Here done runs before fetchDiscovery returns, unlike the other paths, so a caller must
        // have its state ready before the call.
        done(base::Error{"the sign-in issuer's address is neither https nor a loopback address"});
        return;
    }
    http.start(signInRequest(engine::HttpRequest::get(discoveryUrl)))
        .then([done = std::move(done)](const engine::HttpResponse& r) {
            if (!r.ok()) {
                done(base::Error{"cannot read the sign-in issuer's discovery document: " + describeFailure(r)});
                return;
            }
            done(parseDiscovery(r.body));
        });
}

void verifyWithIssuerKeys(engine::HttpClient& http, const IssuerEndpoints& issuer, std::string idToken,
                          net::IdTokenRules rules, std::function<void(base::Result<net::IdTokenClaims>)> done) {
    // Replaces whatever issuers the caller put in the rules, so the token must name the issuer
    // whose keys are about to be fetched.
    rules.issuers = {issuer.issuer};
    http.start(signInRequest(engine::HttpRequest::get(issuer.jwksUri)))
        .then([idToken = std::move(idToken), rules = std::move(rules), done = std::move(done)](
                  const engine::HttpResponse& r) {
            if (!r.ok()) {
                done(base::Error{"cannot read the sign-in issuer's keys: " + describeFailure(r)});
                return;
            }
            // A new verifier for each check holds just the keys fetched now; none carry over from
            // an earlier sign-in or another issuer.
            net::IdTokenVerifier verifier;
            if (auto added = verifier.addJwks(r.body); !added) {
                done(base::Error{"the sign-in issuer's keys are unusable: " + added.error().message});
                return;
            }
            auto claims = verifier.verify(idToken, rules);
            if (!claims) {
                done(base::Error{"the ID token was refused: " + claims.error().message});
                return;
            }
            done(std::move(claims).value());
        });
}

// Leaves the issuer list unset, since verifyWithIssuerKeys fills it in.
net::IdTokenRules signInTokenRules(const SignInConfiguration& configuration, std::string nonce) {
    net::IdTokenRules rules;
    rules.audience = configuration.webClientId;
    rules.nonce = std::move(nonce);
    rules.requireEmail = false;
    return rules;
}

// Call it only with claims that came out of verifyWithIssuerKeys, as nothing is checked again
// here. The session gets the token even when the configuration keeps it out of the returned
// account.
SignInResult acceptSignIn(Session& session, const net::IdTokenClaims& claims, const std::string& idToken,
                          const SignInConfiguration& configuration) {
    SignInResult ok;
    ok.status = SignInStatus::Succeeded;
    ok.account.displayName = claims.name;
    ok.account.email = claims.email;
    ok.account.userId = claims.subject;
    if (configuration.requestIdToken) ok.account.idToken = idToken;
    session.signedIn(claims.email, idToken, claims.expiresAt);
    return ok;
}

SignInResult signInFailed(std::string message) { return SignInResult{SignInStatus::Failed, std::move(message), {}}; }

}  // namespace platform::sign_in
