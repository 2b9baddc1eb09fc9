// The sign-in kind against a real plovik-server with its dev issuer (and, for forged answers, a
// canned issuer): the browser provider with the test playing the browser over HTTP, the scripted
// provider, the cloud authentication exchange and the session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "net/crypto.h"
#include "net/url_encoding.h"
#include "platform/sign_in.h"
#include "platform/sign_in/oauth_messages.h"
#include "server/auth/dev_issuer.h"
#include "server/testing/http_client.h"
#include "tests/platform_http/loopback_server.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {

using namespace platform::sign_in;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The client id the providers are configured with; the canned issuer's good tokens carry it as
// their audience, and a token made out to "other" is refused.
constexpr const char* kClient = "plovik-dev-client";

// "http://host:port/target" split for the blocking test client.
struct Address {
    std::string host;
    std::uint16_t port = 0;
    std::string target;
};
Address addressOf(const std::string& url) {
    const std::regex re(R"(^https?://([^:/]+):(\d+)(.*)$)");
    std::smatch m;
    if (!std::regex_match(url, m, re)) return {};
    // A URL that ends at its port has no path, and a request line needs one, so the target becomes
    // "/".
    return {m[1], static_cast<std::uint16_t>(std::stoi(m[2])), m[3].str().empty() ? "/" : m[3].str()};
}
// Returns the decoded value of the first field with that name. No query, a query that does not
// decode and a missing field all give the empty string, so a caller cannot tell a missing field
// from an empty one. Only what follows the first '?' is read, which lets it take a bare request
// target, or a form body with "?" put before it.
std::string queryValue(const std::string& url, const std::string& name) {
    const auto q = url.find('?');
    auto fields = net::formDecode(q == std::string::npos ? "" : url.substr(q + 1));
    if (fields)
        for (const auto& [k, v] : *fields)
            if (k == name) return v;
    return {};
}
server::testing::HttpReply get(const std::string& url) {
    const Address a = addressOf(url);
    return server::testing::HttpClient(a.host, a.port).request("GET", a.target);
}

// The browser: each open runs the test's part on a thread of its own, as a person at a real
// browser would act while the app waits.
class TestBrowser : public Browser {
public:
    // Set it before the sign-in starts. It runs off the test's thread, so whatever it captures by
    // reference must stay alive until finishActs has returned.
    std::function<void(const std::string& url)> act;
    // Joining here is required: destroying a std::thread that is still joinable ends the whole
    // process.
    ~TestBrowser() override { finishActs(); }
    // Waits until every act has finished: what an act wrote may be read only after this.
    void finishActs() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    std::string refusal;  // not empty: open fails with it, as a machine without a browser does
    base::Result<void> open(const std::string& url) override {
        {
            // The lock covers only the list of addresses. threads_ is changed outside it, so open
            // and finishActs must not run at the same time.
            std::lock_guard lock(mutex_);
            opened_.push_back(url);
        }
        // The address has been recorded by now, so a test can still read from opened() what a
        // refused open was given.
        if (!refusal.empty()) return base::Error{refusal};
        // std::thread copies both the function and the address, so a test may replace act
        // afterwards without disturbing one that is running. With no act, open succeeds and nobody
        // ever answers.
        if (act) threads_.emplace_back(act, url);
        return {};
    }
    // Returns a copy made under the lock, so the caller can go through it while another open adds
    // to the list.
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::thread> threads_;
};

// What a person does on the dev issuer's page: fill it in and press a button; the browser then
// follows the redirect to the app.
std::string answerPage(const std::string& url, const std::string& decision, const std::string& name,
                       const std::string& email) {
    const Address a = addressOf(url);
    server::testing::HttpClient issuer(a.host, a.port);
    const auto page = issuer.request("GET", a.target);
    net::Fields form;
    // The pattern depends on the exact order and spacing of the attributes in the page's markup; a
    // hidden field written differently would be left out of the post.
    const std::regex input(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
    // The hidden fields are sent back unchanged beside the person's own, as a browser does on
    // submit.
    for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), input); it != std::sregex_iterator(); ++it)
        form.emplace_back((*it)[1], (*it)[2]);  // the test's values need no entity decoding
    form.emplace_back("name", name);
    form.emplace_back("email", email);
    form.emplace_back("decision", decision);
    // A browser's form post names the page's origin.
    const auto answer = issuer.request("POST", "/dev/oauth/authorize", net::formEncode(form),
                                       {{"Content-Type", "application/x-www-form-urlencoded"},
                                        {"Origin", "http://" + a.host + ":" + std::to_string(a.port)}});
    const std::string location = answer.header("location");
    // The redirect is followed by hand, and that request is what delivers the outcome to the app's
    // loopback listener. The result is the page the app shows the person, or empty when the issuer
    // answered without a redirect.
    return location.empty() ? std::string() : get(location).body;
}

// Joins a real backend, an engine with an almost empty screen, an HTTP client and a session, so
// that each test drives a provider through engine frames while the browser's part runs on other
// threads.
class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerOptions o;
        o.devIssuer = true;
        backend = std::make_unique<testsupport::TestServer>(o);
        engine::Settings settings = engine::Settings::buildDefaults();
        // The server has to be running first, because its address goes into the settings the
        // engine is created from.
        settings.backendHost = backend->baseUrl();
        fx.screens.add("Screen", [](engine::Scene&) {});
        fx.create(settings, std::chrono::milliseconds(200));
        fx.engine->loadScreenNow("Screen");
        http = std::make_unique<engine::HttpClient>(fx.engine->mainThread(), fx.log);
    }
    void TearDown() override {
        // The provider is built on http and the engine, so it goes first, then http, while the
        // engine in fx still exists.
        providerBrowser.reset();
        http.reset();
    }
    std::string discovery() const { return backend->baseUrl() + "/.well-known/openid-configuration"; }
    // Each call replaces the fixture's provider, so a reference from an earlier call is dead after
    // the next one. The session and the browser stay the same across calls, and an empty
    // discoveryUrl means the backend's own issuer.
    BrowserSignIn& browserProvider(std::chrono::milliseconds limit = std::chrono::seconds(20),
                                   std::string discoveryUrl = {}) {
        BrowserSignInOptions options;
        options.discoveryUrl = discoveryUrl.empty() ? discovery() : discoveryUrl;
        options.timeLimit = limit;
        // Stands in for the system clipboard, so the Copy button can be tested by reading a
        // string.
        options.copyText = [this](const std::string& text) {
            copied = text;
            return base::Result<void>{};
        };
        providerBrowser = std::make_unique<BrowserSignIn>(*fx.engine, *http, session, browser, options);
        SignInConfiguration c;
        c.webClientId = kClient;
        c.requestIdToken = true;
        providerBrowser->configure(c);
        return *providerBrowser;
    }
    // Runs the engine until the operation ends. If it does not, the test is marked failed and a
    // default result comes back, so result() is never asked of an unfinished operation. The
    // operation is taken by value, so a caller can keep its own handle.
    SignInResult await(engine::AsyncOperation<SignInResult> op) {
        EXPECT_TRUE(fx.runUntil([&] { return op.isDone(); }, 600));
        return op.isDone() ? op.result() : SignInResult{};
    }

    // Members are destroyed in reverse order, which matters for browser: its destructor joins the
    // acts while the backend they may still be talking to is up.
    testsupport::EngineFixture fx;
    std::unique_ptr<testsupport::TestServer> backend;
    std::unique_ptr<engine::HttpClient> http;
    Session session;
    TestBrowser browser;
    std::string copied;  // what the panel's Copy put on the clipboard
    std::unique_ptr<BrowserSignIn> providerBrowser;
};

TEST_F(SignInTest, TheBrowserFlowSignsInWithAVerifiedTokenKeptInMemoryOnly) {
    std::string landing;
    browser.act = [&](const std::string& url) { landing = answerPage(url, "approve", "Ada Lovelace", "ada@example.com"); };
    std::vector<std::string> tokens;
    // The listener is added before the sign-in starts, and the comparison below expects it to have
    // been called exactly once.
    session.addTokenListener([&](const std::string& t) { tokens.push_back(t); });
    const SignInResult r = await(browserProvider().signIn());
    ASSERT_EQ(r.status, SignInStatus::Succeeded) << r.message;
    EXPECT_EQ(r.account.displayName, "Ada Lovelace");
    EXPECT_EQ(r.account.email, "ada@example.com");
    ASSERT_FALSE(r.account.idToken.empty());
    EXPECT_EQ(session.idToken(), r.account.idToken);
    EXPECT_EQ(tokens, std::vector<std::string>{r.account.idToken});
    browser.finishActs();  // the page may still be arriving when the sign-in completes
    EXPECT_THAT(landing, HasSubstr("Signed in."));

    // What the browser was sent to: the issuer's endpoint with PKCE S256, state, nonce and a
    // loopback redirect on an ephemeral port.
    ASSERT_EQ(browser.opened().size(), 1u);
    const std::string url = browser.opened()[0];
    EXPECT_THAT(url, StartsWith(backend->baseUrl() + "/dev/oauth/authorize?"));
    EXPECT_EQ(queryValue(url, "response_type"), "code");
    EXPECT_EQ(queryValue(url, "client_id"), kClient);
    EXPECT_EQ(queryValue(url, "code_challenge_method"), "S256");
    // A SHA-256 digest is 32 bytes, or 256 bits; at 6 bits a character, unpadded base64url needs
    // 43 characters.
    EXPECT_EQ(queryValue(url, "code_challenge").size(), 43u);
    // By the same count, 43 base64url characters have room for 32 bytes, so state and nonce may be
    // longer but not shorter than that.
    EXPECT_GE(queryValue(url, "state").size(), 43u);
    EXPECT_GE(queryValue(url, "nonce").size(), 43u);
    EXPECT_THAT(queryValue(url, "redirect_uri"), testing::MatchesRegex(R"(http://127\.0\.0\.1:[0-9]+/callback)"));
    EXPECT_THAT(queryValue(url, "scope"), HasSubstr("openid"));
    EXPECT_EQ(fx.scene().find("SignInPrompt"), nullptr) << "the panel goes once the sign-in has ended";
    // Searching for just the first 40 characters also catches a log line that cuts the token short
    // after them.
    for (const auto& line : fx.capture.texts()) EXPECT_EQ(line.find(r.account.idToken.substr(0, 40)), std::string::npos);
}

TEST_F(SignInTest, CancelInTheBrowserOrInTheAppEndsAsCancelled) {
    // The expectation runs on the browser's thread and checks the page the person lands on; the
    // status below checks what the app was told.
    browser.act = [](const std::string& url) { EXPECT_THAT(answerPage(url, "cancel", "", ""), HasSubstr("cancelled")); };
    EXPECT_EQ(await(browserProvider().signIn()).status, SignInStatus::Cancelled);

    // In the app: the panel's Cancel, while the browser does nothing. Under the manual clock a frame
    // waits for the browser (up to the settle budget) before the player gets a frame to press in.
    browser.act = nullptr;
    auto op = browserProvider().signIn();
    // The panel is built as frames run, so the button must be waited for before it can be pressed.
    ASSERT_TRUE(fx.runUntil([&] { return fx.scene().find("SignInCancelButton") != nullptr; }, 60));
    fx.scene().find("SignInCancelButton")->getComponent<engine::Button>()->press();
    EXPECT_EQ(await(op).status, SignInStatus::Cancelled);
    // The session is shared by both attempts, so this shows that neither cancel left a token
    // behind.
    EXPECT_TRUE(session.idToken().empty());
}

TEST_F(SignInTest, WhenTheBrowserDoesNotOpenThePanelShowsTheAddressToCopyAndTheSignInGoesOn) {
    // This text has to come back inside the parentheses of the warning checked below.
    browser.refusal = "xdg-open, which opens the system browser, is not installed";
    auto op = browserProvider().signIn();
    ASSERT_TRUE(fx.runUntil([&] { return fx.scene().find("SignInAddress") != nullptr; }, 60));
    ASSERT_EQ(browser.opened().size(), 1u);
    const std::string url = browser.opened()[0];
    // The field must hold the whole address, state and challenge included, or the sign-in could
    // not be completed from a copied one.
    EXPECT_EQ(fx.scene().find("SignInAddress")->getComponent<engine::InputField>()->text(), url);
    EXPECT_EQ(fx.scene().find("SignInTitle")->getComponent<engine::Text>()->text, "Open this address in a browser");
    EXPECT_TRUE(fx.capture.contains(engine::LogLevel::Warning,
                                    "the browser did not open (xdg-open, which opens the system browser, is not "
                                    "installed); the sign-in address is shown to copy into a browser"));
    EXPECT_FALSE(fx.capture.containsSubstring(queryValue(url, "state"))) << "the address's state is not logged";
    fx.scene().find("SignInCopyButton")->getComponent<engine::Button>()->press();
    EXPECT_EQ(copied, url);
    EXPECT_FALSE(op.isDone()) << "the sign-in waits for the browser the person opens";

    // The person pastes the address into a browser of their own and approves there.
    std::thread person([url] { answerPage(url, "approve", "Ada Lovelace", "ada@example.com"); });
    const SignInResult r = await(std::move(op));
    // Joined before the assertion, because a failing ASSERT returns at once and would destroy a
    // thread that is still joinable.
    person.join();
    ASSERT_EQ(r.status, SignInStatus::Succeeded) << r.message;
    EXPECT_EQ(r.account.email, "ada@example.com");
    EXPECT_EQ(fx.scene().find("SignInPrompt"), nullptr);
}

TEST(SystemBrowserTest, WithoutXdgOpenOnThePathTheReasonSaysSo) {
    const char* before = std::getenv("PATH");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string saved = before ? before : "";
    const testsupport::TempDir empty("no-programs");
    ASSERT_EQ(setenv("PATH", empty.path().c_str(), 1), 0);
    const auto opened = SystemBrowser().open("https://issuer.example/authorize");
    // PATH is put back before the outcome is checked, so a failure here does not leave later tests
    // without their programs.
    ASSERT_EQ(setenv("PATH", saved.c_str(), 1), 0);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "xdg-open, which opens the system browser, is not installed");
}

TEST_F(SignInTest, StrayRequestsToTheRedirectDoNotEndTheWait) {
    browser.act = [](const std::string& url) {
        const std::string redirect = queryValue(url, "redirect_uri");
        // Three strays in turn: a code with the wrong state, another path on the same listener,
        // and a code with no state. Each gets an error reply, and the real approval that follows
        // must still be accepted.
        EXPECT_EQ(get(redirect + "?code=forged&state=not-the-one").status, 400);
        EXPECT_EQ(get(redirect.substr(0, redirect.rfind('/')) + "/favicon.ico").status, 404);
        EXPECT_EQ(get(redirect + "?code=forged").status, 400);
        answerPage(url, "approve", "Ada", "ada@example.com");
    };
    const SignInResult r = await(browserProvider().signIn());
    EXPECT_EQ(r.status, SignInStatus::Succeeded) << r.message;
}

TEST_F(SignInTest, ASignInThatDoesNotFinishInTimeFailsSayingSo) {
    // No act is set, so the browser opens but no redirect arrives, and only the time limit can end
    // the wait.
    const SignInResult r = await(browserProvider(std::chrono::seconds(1)).signIn());
    EXPECT_EQ(r.status, SignInStatus::Failed);
    EXPECT_EQ(r.message, "the sign-in did not finish within its time limit (1 s)");
    EXPECT_FALSE(providerBrowser->signInRunning());
}

TEST_F(SignInTest, AnUnreachableOrUnusableIssuerFailsBeforeTheBrowserOpens) {
    // Port 1 on loopback is expected to have no listener, so the connection is refused and the
    // discovery document cannot be read.
    EXPECT_EQ(await(browserProvider(std::chrono::seconds(20), "http://127.0.0.1:1/.well-known/openid-configuration")
                        .signIn())
                  .message,
              "cannot read the sign-in issuer's discovery document: Cannot connect to destination host");
    // Here the address itself is the reason: plain http is accepted for loopback hosts only.
    EXPECT_THAT(await(browserProvider(std::chrono::seconds(20), "http://issuer.example/.well-known/openid-configuration")
                          .signIn())
                    .message,
                HasSubstr("neither https nor a loopback address"));
    // Both providers used this one browser, so a single check covers both failures.
    EXPECT_TRUE(browser.opened().empty());
}

// A canned issuer whose token endpoint answers what the test says: a token the app must refuse.
TEST_F(SignInTest, ATokenThatDoesNotVerifyIsRefused) {
    testsupport::TempDir keys("keys");
    std::filesystem::create_directories(keys.path() / "a");
    std::filesystem::create_directories(keys.path() / "b");
    // The two issuers share issuer name and client and differ only in their key directory, so a
    // token from the forger can be told apart only by its signature.
    auto madeReal = server::auth::DevIssuer::openOrCreate(keys.path() / "a", "https://canned.test", kClient);
    auto madeForger = server::auth::DevIssuer::openOrCreate(keys.path() / "b", "https://canned.test", kClient);
    ASSERT_TRUE(madeReal && madeForger);
    auto real = std::move(madeReal).value();
    auto forger = std::move(madeForger).value();
    // Guards make, nonce and exchangeBody, which the server's handler uses while the test's thread
    // sets make.
    std::mutex mutex;
    std::function<std::string(const std::string& nonce)> make;  // what the token endpoint answers
    std::string nonce;        // of the authorization request the browser brought
    std::string exchangeBody;
    // Declared before it is built because the handler asks it for its port, known only once the
    // server runs. No request can come before that, as nobody has the address yet.
    std::unique_ptr<test_http::LoopbackServer> canned;
    canned = std::make_unique<test_http::LoopbackServer>([&](const test_http::RecordedRequest& rq) {
        std::lock_guard lock(mutex);
        const std::string base = "http://127.0.0.1:" + std::to_string(canned->port());
        if (rq.target == "/.well-known/openid-configuration")
            return test_http::ServerAction::reply(200, "OK", nlohmann::json{{"issuer", "https://canned.test"},
                                                                            {"authorization_endpoint", base + "/auth"},
                                                                            {"token_endpoint", base + "/token"},
                                                                            {"jwks_uri", base + "/jwks"}}
                                                                 .dump());
        // Only the real issuer's key is published, which is why the forger's signature cannot
        // verify.
        if (rq.target == "/jwks") return test_http::ServerAction::reply(200, "OK", real->publicJwks());
        if (rq.target.starts_with("/auth?")) {
            // The browser's act visits this address before it calls the redirect, so the nonce is
            // stored by the time the token endpoint needs it.
            nonce = queryValue(rq.target, "nonce");
            return test_http::ServerAction::reply(200, "OK", "approved");
        }
        // Every other target is taken as the token exchange. Each exchange overwrites the last, so
        // after the loop the body is that of the final case.
        exchangeBody = rq.body;
        return test_http::ServerAction::reply(200, "OK", nlohmann::json{{"id_token", make(nonce)}}.dump());
    });
    // The browser visits the issuer, which approves at once, and comes back with a code.
    browser.act = [](const std::string& url) {
        get(url);
        get(queryValue(url, "redirect_uri") + "?code=c0de&state=" + net::percentEncode(queryValue(url, "state")));
    };
    const std::string discoveryUrl = canned->url("/.well-known/openid-configuration");
    auto claims = [](std::string n, std::string aud, std::int64_t exp) {
        return nlohmann::json{{"iss", "https://canned.test"}, {"aud", aud}, {"email", "eve@example.com"},
                              {"name", "Eve"},                {"exp", exp}, {"nonce", n}}
            .dump();
    };
    // Ten minutes from now. The expired case subtracts 1200 seconds from it, which lands ten
    // minutes in the past.
    const std::int64_t later = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count() +
                               600;
    // Each refused case spoils one property and keeps the rest valid, so the reason can only come
    // from that one. The good case, last, shows that the canned issuer is otherwise acceptable.
    const struct {
        const char* what;
        std::function<std::string(const std::string& nonce)> make;
        // A part of the expected message; empty means that the sign-in must succeed.
        const char* reason;
    } cases[] = {
        {"signed by another key", [&](const std::string& n) { return forger->signClaims(claims(n, kClient, later)); },
         "signature"},
        {"another sign-in's nonce", [&](const std::string&) { return real->signClaims(claims("old", kClient, later)); },
         "nonce"},
        {"for another client", [&](const std::string& n) { return real->signClaims(claims(n, "other", later)); },
         "audience"},
        {"expired", [&](const std::string& n) { return real->signClaims(claims(n, kClient, later - 1200)); }, "expired"},
        {"good", [&](const std::string& n) { return real->signClaims(claims(n, kClient, later)); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Released before the sign-in starts, because the handler takes the same lock for
            // every request and would otherwise block.
            std::lock_guard lock(mutex);
            make = c.make;
        }
        const SignInResult r = await(browserProvider(std::chrono::seconds(20), discoveryUrl).signIn());
        if (*c.reason) {
            EXPECT_EQ(r.status, SignInStatus::Failed);
            EXPECT_THAT(r.message, HasSubstr("the ID token was refused"));
            EXPECT_THAT(r.message, HasSubstr(c.reason));
        } else {
            EXPECT_EQ(r.status, SignInStatus::Succeeded) << r.message;
        }
    }
    // The exchange carried the verifier of the challenge the browser was given, and the redirect.
    const std::string url = browser.opened().back();
    // A form body has the syntax of a query, so the added "?" is all queryValue needs to read it.
    const std::string verifier = queryValue("?" + exchangeBody, "code_verifier");
    // Both sides belong to the last case: the body of the last exchange and the last address
    // opened. Hashing the verifier must give the challenge sent earlier.
    EXPECT_EQ(net::pkceChallenge(verifier), queryValue(url, "code_challenge"));
    EXPECT_EQ(queryValue("?" + exchangeBody, "redirect_uri"), queryValue(url, "redirect_uri"));
    EXPECT_EQ(queryValue("?" + exchangeBody, "code"), "c0de");
    EXPECT_EQ(queryValue("?" + exchangeBody, "grant_type"), "authorization_code");
    EXPECT_EQ(session.email(), "eve@example.com") << "only the good token reached the session";
}

TEST_F(SignInTest, TheScriptedProviderWaitsForItsAnswer) {
    ScriptedSignIn p(*fx.engine, *http, session, discovery());
    SignInConfiguration c;
    c.webClientId = kClient;
    c.requestIdToken = true;
    p.configure(c);
    EXPECT_FALSE(p.waitingForAnswer());
    // The return value says whether a sign-in was there to take the answer, not whether that
    // sign-in will succeed.
    EXPECT_FALSE(p.approve("Ada", "ada@example.com")) << "nothing to answer yet";
    auto first = p.signIn();
    auto joined = p.signIn();
    EXPECT_EQ(p.signInsStarted(), 1) << "a second sign-in joins the running one";
    fx.frames(30);
    EXPECT_FALSE(first.isDone()) << "it waits for the script";
    ASSERT_TRUE(p.approve("Ada Lovelace", "ada@example.com"));
    const SignInResult ok = await(first);
    ASSERT_EQ(ok.status, SignInStatus::Succeeded) << ok.message;
    EXPECT_EQ(ok.account.displayName, "Ada Lovelace");
    EXPECT_EQ(ok.account.email, "ada@example.com");
    // No await is needed: the joined call shares the outcome of the first, so it is done as well.
    EXPECT_EQ(joined.result().account.email, "ada@example.com");
    EXPECT_EQ(session.idToken(), ok.account.idToken);

    auto failing = p.signIn();
    // The answer is taken straight after signIn, without running a frame, and its text reaches the
    // result unchanged.
    ASSERT_TRUE(p.fail("network down"));
    EXPECT_EQ(await(failing).message, "network down");
    auto cancelled = p.signIn();
    ASSERT_TRUE(p.cancelWaiting());
    EXPECT_EQ(await(cancelled).status, SignInStatus::Cancelled);

    // An approval needs the dev issuer: without it the sign-in fails with the reason.
    backend->stop();
    auto unreachable = p.signIn();
    // Still true with the server stopped, because a sign-in was waiting. The connection failure
    // shows up only in the operation's result.
    ASSERT_TRUE(p.approve("Ada", "ada@example.com"));
    EXPECT_THAT(await(unreachable).message, HasSubstr("Cannot connect"));
}

TEST_F(SignInTest, CloudAuthenticationExchangesTheTokenForTheUser) {
    ScriptedSignIn p(*fx.engine, *http, session, discovery());
    SignInConfiguration c;
    c.webClientId = kClient;
    c.requestIdToken = true;
    p.configure(c);
    auto op = p.signIn();
    p.approve("Ada Lovelace", "ada@example.com");
    const SignInResult account = await(op);
    ASSERT_EQ(account.status, SignInStatus::Succeeded);

    BackendCloudAuth auth(*http, backend->baseUrl(), session);
    // The session already holds an ID token from the sign-in, but there is no user until the
    // exchange has succeeded.
    EXPECT_FALSE(auth.currentUser());
    auto signedIn = auth.signInWithCredential(googleCredential(account.account.idToken));
    ASSERT_TRUE(fx.runUntil([&] { return signedIn.isDone(); }));
    ASSERT_EQ(signedIn.result().status, AuthStatus::Succeeded) << signedIn.result().message;
    EXPECT_EQ(signedIn.result().user.displayName, "Ada Lovelace");
    ASSERT_TRUE(auth.currentUser());
    EXPECT_EQ(auth.currentUser()->email, "ada@example.com");

    // The signature is the last part of the token, so the extra character spoils that and leaves
    // the claims as they were.
    auto refused = auth.signInWithCredential(googleCredential(account.account.idToken + "x"));
    ASSERT_TRUE(fx.runUntil([&] { return refused.isDone(); }));
    EXPECT_EQ(refused.result().status, AuthStatus::Failed);
    EXPECT_EQ(refused.result().message, "ID token signature does not verify");
    EXPECT_EQ(auth.currentUser()->email, "ada@example.com") << "a failed sign-in keeps the user";
}

TEST(SignInDocuments, OnlyHttpsAndLoopbackAddressesAreFollowed) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://accounts.google.com/o/oauth2/v2/auth", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost:1/x", true},
        {"http://[::1]:9/x", true},
        {"http://accounts.google.com/auth", false},
        {"http://127.0.0.1.evil.example/x", false},
        {"http://evil@127.0.0.1:80/x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://host/a b", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isAllowedEndpoint(c.url), c.allowed) << c.url;
    // Valid JSON, but an array rather than an object.
    EXPECT_FALSE(parseDiscovery("[]"));
    // The error has to name the field that is absent; the next check adds just that field and the
    // document is accepted.
    EXPECT_THAT(parseDiscovery(R"({"issuer":"i","authorization_endpoint":"https://a","token_endpoint":"https://t"})")
                    .error()
                    .message,
                HasSubstr("jwks_uri"));
    EXPECT_TRUE(parseDiscovery(
        R"({"issuer":"i","authorization_endpoint":"https://a","token_endpoint":"https://t","jwks_uri":"https://k"})"));
}

}  // namespace

// The JSON parser would end the text at a NUL byte and read what stands before it as the reply.
TEST(SignInDocuments, ARepliesTextWithANulByteIsRefusedNotReadUpToIt) {
    using namespace std::string_literals;
    // The same text without the NUL parses, so the refusal below is due to the NUL and what
    // follows it.
    EXPECT_TRUE(platform::sign_in::parseDevTokenReply(R"({"idToken":"abc"})"));
    // The s suffix keeps the full length of the literal; a string built from a plain char pointer
    // would stop at the NUL and the test would prove nothing.
    EXPECT_FALSE(platform::sign_in::parseDevTokenReply("{\"idToken\":\"abc\"}\0junk"s));
    // A NUL at the very end, with nothing after it, is refused too.
    EXPECT_FALSE(platform::sign_in::parseTokenReply("{\"id_token\":\"abc\"}\0"s));
}
