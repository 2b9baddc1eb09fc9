/*
 * Trades an ID token for a signed-in backend user: the constructor trims the host,
 * signInWithCredential() posts the token as a bearer header, and the continuation turns the
 * response into an AuthResult. A success also updates currentUser_ and the session. The promise
 * completes on each branch, even when this object has gone in the meantime.
 */
#include "platform/sign_in.h"
#include "platform/sign_in/oauth_messages.h"
#include "platform/sign_in/token_check.h"

namespace platform::sign_in {

BackendCloudAuth::BackendCloudAuth(engine::HttpClient& http, std::string backendHost, Session& session)
    : http_(http), backendHost_(std::move(backendHost)), session_(session) {
    while (!backendHost_.empty() && backendHost_.back() == '/') backendHost_.pop_back();
}

BackendCloudAuth::~BackendCloudAuth() = default;

engine::AsyncOperation<AuthResult> BackendCloudAuth::signInWithCredential(const Credential& credential) {
    engine::AsyncPromise<AuthResult> promise;
    auto op = promise.operation();
    auto request = signInRequest(engine::HttpRequest::postEmpty(backendHost_ + "/auth/signin"));
    request.header("Authorization", "Bearer " + credential.idToken);
    http_.start(std::move(request))
        .then([this, alive = std::weak_ptr<int>(alive_), promise, token = credential.idToken](
                  const engine::HttpResponse& r) mutable {
            AuthResult result;
            if (r.outcome == engine::HttpOutcome::ConnectionFailure && r.error == engine::http_errors::kAborted) {
                result.status = AuthStatus::Cancelled;
            } else if (!r.ok()) {
                // The backend's one-line reason ("ID token has expired"), else the status line.
                std::string reason = r.outcome == engine::HttpOutcome::HttpError ? r.body : std::string();
                while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
                // An empty body, one over 200 bytes or one with several lines makes a poor
                // message, so r.error replaces it.
                result.message = reason.empty() || reason.size() > 200 || reason.find('\n') != std::string::npos
                                     ? r.error
                                     : reason;
            } else if (auto reply = parseSignInReply(r.body); !reply) {
                result.message = reply.error().message;
            } else {
                result.status = AuthStatus::Succeeded;
                result.user = CloudUser{reply->displayName, reply->email};
                // Guards the members reached through this; the caller still gets its result.
                if (!alive.expired()) {
                    currentUser_ = result.user;
                    // An unreadable expiry does not undo the sign-in; the session is given 0
                    // instead.
                    session_.signedIn(reply->email, token, expiryOf(token).value_or(0));
                }
            }
            promise.complete(std::move(result));
        });
    return op;
}

}  // namespace platform::sign_in
