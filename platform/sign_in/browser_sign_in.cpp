// BrowserSignIn: one attempt runs discovery → browser and loopback redirect → code exchange → key
// fetch and token check, each step started from the previous one's completion on the frame-loop
// thread. The attempt is shared by its steps' continuations; cancel() marks it, and a step that
// finds it marked ends it as Cancelled.
#include "net/crypto.h"
#include "net/url_encoding.h"
#include "platform/sign_in.h"
#include "platform/sign_in/loopback_redirect.h"
#include "platform/sign_in/oauth_messages.h"
#include "platform/sign_in/sign_in_panel.h"
#include "platform/sign_in/token_check.h"

namespace platform::sign_in {

// running_ holds the only lasting shared pointer to an attempt; the steps' callbacks keep weak
// ones. Once finish() or the destructor lets go of it, a late completion finds either nothing or
// the finished flag and returns without touching the provider.
struct BrowserSignIn::Attempt {
    engine::AsyncPromise<SignInResult> promise;
    SignInConfiguration configuration;
    IssuerEndpoints issuer;
    std::string state;
    std::string nonce;
    std::string verifier;
    std::unique_ptr<LoopbackRedirect> redirect;
    bool waitingForBrowser = false;  // counted in flight on the queue until the redirect's outcome
    engine::Handle<engine::GameObject> panel;
    bool cancelled = false;
    bool finished = false;
};

namespace {

std::string scopeFor(const SignInConfiguration& c) {
    // The account's e-mail and display name come with every sign-in on the platform the app was
    // made for, and both callers store them; the issuer only sends them for these scopes.
    std::string scope = "openid email profile";
    // Extra scopes are appended as they stand, so {"a", "b"} gives "openid email profile a b";
    // repeats are not filtered.
    for (const auto& extra : c.additionalScopes) scope += " " + extra;
    return scope;
}

// An endpoint may already carry a query of its own: one ending in "/auth" gets "?" before the
// fields, one ending in "/auth?x=1" gets "&".
std::string withQuery(const std::string& endpoint, const net::Fields& fields) {
    return endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + net::formEncode(fields);
}

SignInResult cancelled() { return SignInResult{SignInStatus::Cancelled, {}, {}}; }

}  // namespace

BrowserSignIn::BrowserSignIn(engine::Engine& engine, engine::HttpClient& http, Session& session, Browser& browser,
                             BrowserSignInOptions options)
    : engine_(engine), http_(http), session_(session), browser_(browser), options_(std::move(options)) {}

BrowserSignIn::~BrowserSignIn() {
    if (running_) {
        running_->finished = true;  // no outcome is delivered after the provider has gone
        running_->redirect.reset();  // cancels the wait and joins the listener
    }
}

bool BrowserSignIn::signInRunning() const { return running_ != nullptr; }

// Empty unless an attempt is waiting for its browser: before the listener opens, and again once
// the redirect's outcome has been taken up.
std::string BrowserSignIn::redirectUri() const {
    return running_ && running_->redirect && running_->waitingForBrowser ? running_->redirect->redirectUri() : "";
}

// Only marks the attempt and, during the browser wait, wakes the listener. The promise completes
// later, when the step in flight reaches its check, so running_ is still set on return and a
// second call does nothing.
void BrowserSignIn::cancel() {
    if (!running_ || running_->cancelled) return;
    running_->cancelled = true;
    if (running_->redirect && running_->waitingForBrowser) running_->redirect->cancel();
    // Otherwise a request is in flight; its completion sees the mark.
}

// Lets signIn() hand back its operation before the failure arrives. Until then running_ stays set,
// so another signIn() call joins this failing attempt.
void BrowserSignIn::failLater(const std::shared_ptr<Attempt>& a, std::string message) {
    // Delivered on the next frame, like every outcome.
    engine_.mainThread().post([this, weak = std::weak_ptr<Attempt>(a), message = std::move(message)] {
        if (auto at = weak.lock()) finish(at, signInFailed(message));
    });
}

// The single exit for an outcome; the flag makes every call after the first a no-op. The caller
// must pass its own shared pointer, not running_ itself, because the reset below would empty the
// reference before the promise is used.
void BrowserSignIn::finish(const std::shared_ptr<Attempt>& a, SignInResult result) {
    if (a->finished) return;
    a->finished = true;
    removeSignInPanel(engine_, a->panel);
    // Cleared before the promise completes, so a signIn() made in response to the outcome starts a
    // new attempt instead of joining this one.
    if (running_ == a) running_.reset();
    a->promise.complete(std::move(result));
}

engine::AsyncOperation<SignInResult> BrowserSignIn::signIn() {
    // A call during a running attempt shares that attempt's outcome; no second browser page or
    // listener is started.
    if (running_) return running_->promise.operation();
    auto a = std::make_shared<Attempt>();
    // A copy, so that later changes to the provider's configuration do not reach an attempt
    // halfway through its steps.
    a->configuration = configuration_;
    running_ = a;
    auto op = a->promise.operation();
    if (a->configuration.useGameSignIn) {
        failLater(a, "games sign-in is not offered on this platform");
        return op;
    }
    if (a->configuration.webClientId.empty()) {
        failLater(a, "no OAuth web client ID is configured");
        return op;
    }
    std::weak_ptr<Attempt> weak = a;
    fetchDiscovery(http_, options_.discoveryUrl, [this, weak](base::Result<IssuerEndpoints> issuer) {
        auto at = weak.lock();
        if (!at || at->finished) return;
        // Each later step repeats these checks in the same order: gone or finished returns
        // silently, a cancel mark wins over the step's own result, and only then is an error
        // reported.
        if (at->cancelled) return finish(at, cancelled());
        if (!issuer) return finish(at, signInFailed(issuer.error().message));
        at->issuer = std::move(issuer).value();
        // Three separate values with separate checks: the listener compares state, the token rules
        // get nonce, and verifier stays here until the code exchange, with only its challenge
        // going through the browser.
        auto state = net::secureRandomToken();
        auto nonce = net::secureRandomToken();
        auto verifier = net::secureRandomToken();
        if (!state || !nonce || !verifier) return finish(at, signInFailed("no secure random bytes for the sign-in"));
        at->state = *state;
        at->nonce = *nonce;
        at->verifier = *verifier;
        // Opened before the query is built, because the port the system picks is part of
        // redirect_uri.
        auto redirect = LoopbackRedirect::open();
        if (!redirect) return finish(at, signInFailed(redirect.error().message));
        at->redirect = std::move(redirect).value();
        net::Fields query = {{"response_type", "code"},
                             {"client_id", at->configuration.webClientId},
                             {"redirect_uri", at->redirect->redirectUri()},
                             {"scope", scopeFor(at->configuration)},
                             {"state", at->state},
                             {"nonce", at->nonce},
                             {"code_challenge", net::pkceChallenge(at->verifier)},
                             {"code_challenge_method", "S256"}};
        if (!at->configuration.accountName.empty()) query.emplace_back("login_hint", at->configuration.accountName);
        if (at->configuration.forceTokenRefresh) query.emplace_back("prompt", "consent");

        // The wait for the browser counts as I/O in flight until the listener hands its outcome over.
        engine::MainThreadQueue& queue = engine_.mainThread();
        // Must be matched by exactly one complete(), which the listener's callback makes for every
        // kind of outcome, cancellation included.
        queue.beginOperation();
        at->waitingForBrowser = true;
        // Listening starts before the browser opens, so a quick redirect is not missed. The
        // callback runs on the listener's thread and therefore touches only the queue; the attempt
        // is looked up inside the queued function.
        at->redirect->start(at->state, options_.timeLimit, [&queue, this, weak](RedirectOutcome outcome) {
            queue.complete([this, weak, outcome = std::move(outcome)]() mutable {
                auto attempt = weak.lock();
                if (!attempt || attempt->finished) return;
                // From here cancel() only sets the mark, since there is no browser wait left to
                // interrupt.
                attempt->waitingForBrowser = false;
                onRedirect(attempt, std::move(outcome));
            });
        });
        const std::string url = withQuery(at->issuer.authorizationEndpoint, query);
        std::optional<AddressToOpen> byHand;
        if (auto opened = browser_.open(url); !opened) {
            // An address the sign-in may not send anyone to ends it; a browser that would not
            // open leaves the address to the person (the redirect listener keeps waiting).
            if (!isAllowedEndpoint(url)) {
                // Ends the wait so that the listener's callback still runs and balances
                // beginOperation(); the outcome it queues finds the attempt finished or gone.
                at->redirect->cancel();
                return finish(at, signInFailed(opened.error().message));
            }
            engine_.log().warning("the browser did not open (" + opened.error().message +
                                  "); the sign-in address is shown to copy into a browser");
            byHand = AddressToOpen{url, options_.copyText};
        } else {
            engine_.log().info("Sign-in continues in the browser");
        }
        at->panel = showSignInPanel(
            engine_,
            [this, weak] {
                // The comparison with running_ keeps a button left from an earlier attempt from
                // cancelling a newer one.
                if (auto attempt = weak.lock(); attempt && attempt == running_) cancel();
            },
            std::move(byHand));
    });
    return op;
}

void BrowserSignIn::onRedirect(const std::shared_ptr<Attempt>& a, RedirectOutcome outcome) {
    // The panel goes as soon as the browser part is over, although the code exchange and token
    // check may still take a while.
    removeSignInPanel(engine_, a->panel);
    using Kind = RedirectOutcome::Kind;
    switch (outcome.kind) {
        // Refusing at the issuer and cancelling in the app look the same to the caller: Cancelled,
        // with no error text.
        case Kind::Cancelled:
        case Kind::Denied: return finish(a, cancelled());
        case Kind::TimedOut:
            // The cast drops fractions, so a limit of 90500 ms is reported as 90 s.
            return finish(a, signInFailed("the sign-in did not finish within its time limit (" +
                                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options_.timeLimit).count()) +
                                    " s)"));
        case Kind::Error: return finish(a, signInFailed("the issuer refused the sign-in: " + outcome.error));
        case Kind::Failed: return finish(a, signInFailed(outcome.error));
        case Kind::Code: break;
    }
    // A code may already be queued when cancel() is called; the outcome is then Code although the
    // attempt is marked, and the code is dropped unused.
    if (a->cancelled) return finish(a, cancelled());
    // redirect_uri has to repeat the value sent to the authorization endpoint, port included,
    // which is why the redirect object is kept after its wait has ended. The verifier proves that
    // this exchange comes from whoever made the challenge.
    net::Fields form = {{"grant_type", "authorization_code"},
                        {"code", outcome.code},
                        {"redirect_uri", a->redirect->redirectUri()},
                        {"client_id", a->configuration.webClientId},
                        {"code_verifier", a->verifier}};
    // Sent only when one is configured; otherwise the form carries the verifier alone as proof.
    if (!options_.clientSecret.empty()) form.emplace_back("client_secret", options_.clientSecret);
    std::weak_ptr<Attempt> weak = a;
    http_.start(signInRequest(engine::HttpRequest::postForm(a->issuer.tokenEndpoint, form)))
        .then([this, weak](const engine::HttpResponse& r) {
            auto at = weak.lock();
            if (!at || at->finished) return;
            if (at->cancelled) return finish(at, cancelled());
            if (!r.ok()) return finish(at, signInFailed("the code exchange failed: " + describeFailure(r)));
            auto idToken = parseTokenReply(r.body);
            if (!idToken) return finish(at, signInFailed(idToken.error().message));
            // The nonce goes into the rules so that a token issued for another attempt is refused.
            // The token is copied into the callback because idToken ends with this function.
            verifyWithIssuerKeys(http_, at->issuer, *idToken, signInTokenRules(at->configuration, at->nonce),
                                 [this, weak, token = *idToken](base::Result<net::IdTokenClaims> claims) {
                                     auto attempt = weak.lock();
                                     if (!attempt || attempt->finished) return;
                                     if (attempt->cancelled) return finish(attempt, cancelled());
                                     if (!claims) return finish(attempt, signInFailed(claims.error().message));
                                     // Reached only after the cancel check above, so a cancelled
                                     // attempt never hands its claims to the session.
                                     finish(attempt, acceptSignIn(session_, *claims, token, attempt->configuration));
                                 });
        });
}

}  // namespace platform::sign_in
