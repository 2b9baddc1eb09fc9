#pragma once
// Signing in: the account sign-in provider (accounts of an OpenID Connect issuer, Google's or the
// backend's own dev issuer, proven by signed ID tokens) and the cloud authentication service that
// accepts the provider's ID token, as the app's sign-in flows call them.
//
// Providers, behind one interface:
// - BrowserSignIn, for the desktop: OAuth 2.0 for native apps. It reads the issuer's endpoints from
//   its discovery document, opens the system browser at the authorization endpoint (authorization
//   code with PKCE S256, a state and a nonce), waits for the redirect on 127.0.0.1 at an ephemeral
//   port, exchanges the code at the token endpoint and verifies the ID token (RS256 against the
//   issuer's JWKS, issuer, audience = the configured web client ID, expiry, nonce) before anything
//   in it is used. The player can cancel in the browser (the page's Cancel), in the app (the
//   "SignInCancelButton" of the panel shown meanwhile) or by cancel(); a sign-in that does not
//   finish within its time limit fails with a message saying so. When the system browser cannot
//   be opened (no xdg-open, say), the sign-in goes on waiting: the log warns why the browser did
//   not open, and the panel shows the sign-in address in a field ("SignInAddress") to select and
//   copy (with a Copy button when the options give a clipboard) for a browser the person opens.
// - ScriptedSignIn, for automation and tests: each sign-in waits until the script answers it
//   (approve with a display name and an e-mail, cancel, fail with a message). An approval takes a
//   real ID token for that account from the dev issuer and verifies it as BrowserSignIn does.
//
// Cloud authentication: BackendCloudAuth exchanges the ID token at the backend ("POST
// /auth/signin"), which verifies it and answers the account's display name and e-mail.
//
// Secrets: ID tokens, codes, verifiers and client secrets live in memory only. Nothing here writes
// them to a file or the log; failure messages never hold them. The Session keeps the token of the
// account signed in during this run and tells its listeners (the cloud store, which then sends it
// as "Authorization: Bearer"); publishing requests read it there.
//
// Threads: frame-loop thread only, except where a method says otherwise. Outcomes arrive on a later
// frame through engine::AsyncOperation (a frame task co_awaits it). The network steps count as I/O
// in flight, which the manual clock settles; so does BrowserSignIn's wait for the browser, so
// under the manual clock the frame loop waits for the browser (bounded by its time limit) instead
// of racing it.
// Ownership: main() owns the providers, the cloud authentication service and the Session; the
// screens' components borrow them and must not outlive them. Destroying a provider cancels its
// sign-in; its outcome is then never delivered.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/engine/async.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/http.h"

namespace platform::sign_in {

struct RedirectOutcome;  // platform/sign_in/loopback_redirect.h

// What a sign-in asks of the provider. Every option is off unless set.
struct SignInConfiguration {
    std::string webClientId;     // the OAuth web client ID: client_id, and the ID token's audience
    bool requestIdToken = false;  // the account carries its ID token
    bool requestEmail = false;
    bool requestProfile = false;
    bool useGameSignIn = false;   // not offered here: a sign-in asking for it fails
    bool requestAuthCode = false;
    bool forceTokenRefresh = false;
    std::vector<std::string> additionalScopes;
    std::string accountName;      // a preset account; empty: none
};

enum class SignInStatus { Succeeded, Cancelled, Failed };

// A signed-in account as the provider reports it.
struct Account {
    std::string displayName;
    std::string email;    // "" when the issuer gave none
    std::string userId;   // the issuer's subject
    std::string idToken;  // only when requested; memory only
};

struct SignInResult {
    SignInStatus status = SignInStatus::Failed;
    std::string message;  // for Failed: one line, never holding a token or a code
    Account account;      // for Succeeded
};

// The credentials of the account signed in during this run, in memory only.
class Session {
public:
    // An account has signed in: its e-mail, its ID token and when that expires (seconds since
    // the epoch). Listeners get the new token.
    void signedIn(std::string email, std::string idToken, std::int64_t expiresAt);
    // The ID token to send as "Authorization: Bearer": "" when nobody signed in during this run
    // or the token has expired (system clock).
    std::string idToken() const;
    std::string email() const { return email_; }
    // fn gets every new token (frame-loop thread); for the cloud store.
    void addTokenListener(std::function<void(const std::string&)> fn) { listeners_.push_back(std::move(fn)); }

private:
    std::string email_;
    std::string idToken_;
    std::int64_t expiresAt_ = 0;
    std::vector<std::function<void(const std::string&)>> listeners_;
};

// The account sign-in provider.
class AccountProvider {
public:
    virtual ~AccountProvider() = default;
    // Applies to the sign-ins started from now on.
    virtual void configure(SignInConfiguration configuration) = 0;
    virtual const SignInConfiguration& configuration() const = 0;
    // Starts a sign-in with the configuration; the outcome arrives on a later frame. While one
    // runs, a second call joins it and gets the same outcome. On success the Session holds the
    // account's token.
    virtual engine::AsyncOperation<SignInResult> signIn() = 0;
    // Ends the running sign-in as Cancelled (on a later frame); nothing when none runs.
    virtual void cancel() = 0;
    virtual bool signInRunning() const = 0;
};

// Where the browser sign-in shows the authorization page.
class Browser {
public:
    virtual ~Browser() = default;
    // Opens url (an http or https address); a one-line reason when it cannot.
    virtual base::Result<void> open(const std::string& url) = 0;
};

// The system's browser, through SDL_OpenURL (xdg-open on Linux).
class SystemBrowser : public Browser {
public:
    base::Result<void> open(const std::string& url) override;
};

struct BrowserSignInOptions {
    // The issuer's discovery document (".../.well-known/openid-configuration"). Its endpoints must
    // be https, or http on a loopback host.
    std::string discoveryUrl;
    std::string clientSecret;  // sent with the code exchange when not empty
    std::chrono::milliseconds timeLimit{std::chrono::minutes(5)};  // from opening the browser
    // Puts a text on the clipboard (the panel's Copy button); none: the panel offers no Copy.
    std::function<base::Result<void>(const std::string&)> copyText;
};

// OAuth 2.0 for native apps with the system browser (see the top of this file).
class BrowserSignIn : public AccountProvider {
public:
    // engine, http, session and browser must outlive the provider.
    BrowserSignIn(engine::Engine& engine, engine::HttpClient& http, Session& session, Browser& browser,
                  BrowserSignInOptions options);
    ~BrowserSignIn() override;
    BrowserSignIn(const BrowserSignIn&) = delete;
    BrowserSignIn& operator=(const BrowserSignIn&) = delete;

    void configure(SignInConfiguration configuration) override { configuration_ = std::move(configuration); }
    const SignInConfiguration& configuration() const override { return configuration_; }
    engine::AsyncOperation<SignInResult> signIn() override;
    void cancel() override;
    bool signInRunning() const override;

    // The redirect address the running sign-in waits on ("" when it does not wait), for tests.
    std::string redirectUri() const;

    struct Attempt;  // one sign-in's state (platform/sign_in/)

private:
    void onRedirect(const std::shared_ptr<Attempt>& attempt, RedirectOutcome outcome);
    void failLater(const std::shared_ptr<Attempt>& attempt, std::string message);
    void finish(const std::shared_ptr<Attempt>& attempt, SignInResult result);

    engine::Engine& engine_;
    engine::HttpClient& http_;
    Session& session_;
    Browser& browser_;
    BrowserSignInOptions options_;
    SignInConfiguration configuration_;
    std::shared_ptr<Attempt> running_;
};

// The provider of automation scripts and tests (see the top of this file).
class ScriptedSignIn : public AccountProvider {
public:
    // discoveryUrl names the dev issuer whose tokens approvals take. engine, http and session must
    // outlive the provider.
    ScriptedSignIn(engine::Engine& engine, engine::HttpClient& http, Session& session, std::string discoveryUrl);
    ~ScriptedSignIn() override;
    ScriptedSignIn(const ScriptedSignIn&) = delete;
    ScriptedSignIn& operator=(const ScriptedSignIn&) = delete;

    void configure(SignInConfiguration configuration) override { configuration_ = std::move(configuration); }
    const SignInConfiguration& configuration() const override { return configuration_; }
    engine::AsyncOperation<SignInResult> signIn() override;
    void cancel() override;
    bool signInRunning() const override;

    // True while a sign-in waits for the script's answer (not yet answered).
    bool waitingForAnswer() const;
    // Answers the waiting sign-in; false when none waits. approve ends in Succeeded once the dev
    // issuer's token for that account has been verified (Failed with the reason otherwise).
    bool approve(std::string displayName, std::string email);
    bool fail(std::string message);
    bool cancelWaiting();
    // How many sign-ins have been started (joined ones not counted).
    int signInsStarted() const { return started_; }

    struct Attempt;

private:
    void finish(const std::shared_ptr<Attempt>& attempt, SignInResult result);

    engine::Engine& engine_;
    engine::HttpClient& http_;
    Session& session_;
    std::string discoveryUrl_;
    SignInConfiguration configuration_;
    std::shared_ptr<Attempt> running_;
    int started_ = 0;
};

// A credential for the cloud authentication service, built from the provider's ID token.
struct Credential {
    std::string idToken;
    std::string accessToken;  // "" (not used)
};
// The credential of the Google kind (GoogleAuthProvider.GetCredential): an ID token, no access token.
inline Credential googleCredential(std::string idToken, std::string accessToken = {}) {
    return Credential{std::move(idToken), std::move(accessToken)};
}

struct CloudUser {
    std::string displayName;
    std::string email;
};

enum class AuthStatus { Succeeded, Cancelled, Failed };

struct AuthResult {
    AuthStatus status = AuthStatus::Failed;
    std::string message;  // for Failed: one line, never holding the token
    CloudUser user;       // for Succeeded
};

// The cloud authentication service.
class CloudAuth {
public:
    virtual ~CloudAuth() = default;
    // Signs in with the credential; the outcome arrives on a later frame. A request the app
    // abandons (its client shutting down) ends as Cancelled.
    virtual engine::AsyncOperation<AuthResult> signInWithCredential(const Credential& credential) = 0;
    // The user signed in last during this run, or nullopt.
    virtual std::optional<CloudUser> currentUser() const = 0;
};

// The backend's "POST /auth/signin" (see the top of this file).
class BackendCloudAuth : public CloudAuth {
public:
    // http and session must outlive the service; backendHost has no trailing slash.
    BackendCloudAuth(engine::HttpClient& http, std::string backendHost, Session& session);
    ~BackendCloudAuth() override;
    engine::AsyncOperation<AuthResult> signInWithCredential(const Credential& credential) override;
    std::optional<CloudUser> currentUser() const override { return currentUser_; }

private:
    engine::HttpClient& http_;
    std::string backendHost_;
    Session& session_;
    std::optional<CloudUser> currentUser_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // completions hold it weakly
};

}  // namespace platform::sign_in
