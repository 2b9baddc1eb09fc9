// ScriptedSignIn: a sign-in waits for the script's answer; an approval takes a token for the
// account from the dev issuer ("POST /dev/token" beside its discovery document, loopback only)
// and checks it against the issuer's keys, audience and nonce as the browser sign-in does.
#include "net/crypto.h"
#include "platform/sign_in.h"
#include "platform/sign_in/token_check.h"

namespace platform::sign_in {

// State of one sign-in, shared with the callbacks that will end it. running_ is its lasting owner
// and the callbacks hold weak pointers, so an attempt dropped from running_ is no longer found by
// a late reply.
struct ScriptedSignIn::Attempt {
    engine::AsyncPromise<SignInResult> promise;
    SignInConfiguration configuration;
    bool answered = false;
    bool cancelled = false;
    // Set once, by finish() or the destructor; after that no result is delivered for this attempt.
    bool finished = false;
};

namespace {

constexpr std::string_view kDiscoverySuffix = "/.well-known/openid-configuration";

}  // namespace

ScriptedSignIn::ScriptedSignIn(engine::Engine& engine, engine::HttpClient& http, Session& session,
                               std::string discoveryUrl)
    : engine_(engine), http_(http), session_(session), discoveryUrl_(std::move(discoveryUrl)) {}

// The promise is not completed here. Setting finished turns a late finish() for this attempt into
// a no-op.
ScriptedSignIn::~ScriptedSignIn() {
    if (running_) running_->finished = true;
}

bool ScriptedSignIn::signInRunning() const { return running_ != nullptr; }
bool ScriptedSignIn::waitingForAnswer() const { return running_ && !running_->answered; }

// A call during a running attempt joins it: it gets the same operation and started_ does not count
// it. The configuration is copied, so a change made later applies to the next attempt only.
engine::AsyncOperation<SignInResult> ScriptedSignIn::signIn() {
    if (running_) return running_->promise.operation();
    ++started_;
    running_ = std::make_shared<Attempt>();
    running_->configuration = configuration_;
    return running_->promise.operation();
}

// Callers pass their own strong pointer, not running_ itself, because the reset below would empty
// the reference. running_ is cleared before the promise completes, so code reacting to the result
// can call signIn() and get a new attempt.
void ScriptedSignIn::finish(const std::shared_ptr<Attempt>& a, SignInResult result) {
    if (a->finished) return;
    a->finished = true;
    if (running_ == a) running_.reset();
    a->promise.complete(std::move(result));
}

// Also works after approve(), while requests are under way: the flag makes their callbacks return,
// and the posted step delivers Cancelled. Until that step runs, signInRunning() stays true.
void ScriptedSignIn::cancel() {
    if (!running_ || running_->cancelled) return;
    running_->cancelled = true;
    running_->answered = true;
    engine_.mainThread().post([this, weak = std::weak_ptr<Attempt>(running_)] {
        if (auto a = weak.lock()) finish(a, SignInResult{SignInStatus::Cancelled, {}, {}});
    });
}

bool ScriptedSignIn::cancelWaiting() {
    if (!waitingForAnswer()) return false;
    cancel();
    return true;
}

// True means the answer was taken; the failure itself arrives later through the promise, from the
// main thread's queue.
bool ScriptedSignIn::fail(std::string message) {
    if (!waitingForAnswer()) return false;
    running_->answered = true;
    engine_.mainThread().post([this, weak = std::weak_ptr<Attempt>(running_), message = std::move(message)] {
        if (auto a = weak.lock()) finish(a, signInFailed(message));
    });
    return true;
}

bool ScriptedSignIn::approve(std::string displayName, std::string email) {
    if (!waitingForAnswer()) return false;
    auto a = running_;
    a->answered = true;
    std::weak_ptr<Attempt> weak = a;
    // This check also keeps the length subtraction below from wrapping around on an address
    // shorter than the suffix.
    if (!discoveryUrl_.ends_with(kDiscoverySuffix)) {
        engine_.mainThread().post([this, weak] {
            if (auto at = weak.lock()) finish(at, signInFailed("the scripted sign-in needs the dev issuer's discovery document"));
        });
        return true;
    }
    const std::string devToken = discoveryUrl_.substr(0, discoveryUrl_.size() - kDiscoverySuffix.size()) + "/dev/token";
    fetchDiscovery(http_, discoveryUrl_, [this, weak, devToken, displayName = std::move(displayName),
                                          email = std::move(email)](base::Result<IssuerEndpoints> issuer) {
        auto at = weak.lock();
        if (!at || at->finished) return;
        // Returning without a result leaves nothing waiting, since cancel() has already posted the
        // step that finishes the attempt.
        if (at->cancelled) return;
        if (!issuer) return finish(at, signInFailed(issuer.error().message));
        // A fresh nonce for each approval goes out in the form and is kept for the token check, so
        // a token issued for another attempt does not match.
        auto nonce = net::secureRandomToken();
        if (!nonce) return finish(at, signInFailed(nonce.error().message));
        const net::Fields form = {{"email", email}, {"name", displayName}, {"nonce", *nonce}};
        http_.start(signInRequest(engine::HttpRequest::postForm(devToken, form)))
            .then([this, weak, endpoints = std::move(issuer).value(), nonce = *nonce](const engine::HttpResponse& r) {
                auto at2 = weak.lock();
                if (!at2 || at2->finished || at2->cancelled) return;
                if (!r.ok()) return finish(at2, signInFailed("the dev issuer gave no token: " + describeFailure(r)));
                auto token = parseDevTokenReply(r.body);
                if (!token) return finish(at2, signInFailed(token.error().message));
                verifyWithIssuerKeys(http_, endpoints, *token, signInTokenRules(at2->configuration, nonce),
                                     [this, weak, idToken = *token](base::Result<net::IdTokenClaims> claims) {
                                         auto at3 = weak.lock();
                                         if (!at3 || at3->finished || at3->cancelled) return;
                                         if (!claims) return finish(at3, signInFailed(claims.error().message));
                                         // acceptSignIn runs first, as an argument, so the session
                                         // already holds the token when the promise completes.
                                         finish(at3, acceptSignIn(session_, *claims, idToken, at3->configuration));
                                     });
            });
    });
    return true;
}

}  // namespace platform::sign_in
