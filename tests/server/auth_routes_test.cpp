// The sign-in routes: the dev issuer's discovery, authorization page and PKCE code grant as a native
// app's browser and token request meet them, and the cloud authentication exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <regex>

#include "net/crypto.h"
#include "net/id_token.h"
#include "net/url_encoding.h"
#include "server/auth/auth_routes.h"
#include "server/auth/dev_issuer.h"
#include "tests/server/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace server::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A loopback address with an explicit port, which the issuer insists on: the refused cases below
// include the same host without a port. Both authorization() and the default argument of
// exchange() use it, so the redirect of a sign-in and of its token request agree unless a test
// changes one.
constexpr const char* kRedirect = "http://127.0.0.1:5555/callback";
// Tests that also set a Host header take the single entry as kForm[0] and put it beside that
// header.
const HeaderList kForm = {{"Content-Type", "application/x-www-form-urlencoded"}};

// The hidden fields of the authorization page's form, decoded from the HTML.
net::Fields hiddenFields(const std::string& html) {
    net::Fields out;
    // Matches inputs whose attributes stand in exactly this order with double quotes. A page
    // written differently yields an empty list instead of an error, and the size check on
    // page_token below is where that would show.
    const std::regex input(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), input); it != std::sregex_iterator(); ++it) {
        std::string value = (*it)[2];
        // &amp; comes last so that text is decoded once. The value "&amp;lt;" holds no "&lt;" in
        // the first pass and ends as "&lt;"; with &amp; first it would go on to become "<".
        for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
                 {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
            // The search resumes one past the replacement, which is a single character, so a
            // freshly written "&" is not read again: "&amp;amp;" becomes "&amp;" and stays so.
            for (size_t p = value.find(entity); p != std::string::npos; p = value.find(entity, p + 1))
                value.replace(p, entity.size(), c);
        }
        out.emplace_back((*it)[1], value);
    }
    return out;
}

// Gives the decoded value of the first field with this name. A URL without a query, a query that
// does not decode and an absent name all give an empty string, so callers cannot tell absent from
// empty.
std::string queryValue(const std::string& url, const std::string& name) {
    const auto q = url.find('?');
    // Without the test for npos, q + 1 would wrap to 0 and the whole URL would be decoded as if it
    // were a query.
    auto fields = net::formDecode(q == std::string::npos ? "" : url.substr(q + 1));
    if (!fields) return {};
    for (const auto& [k, v] : *fields)
        if (k == name) return v;
    return {};
}

// Runs the sign-in against a started server. One verifier_ ties the steps together:
// authorization() sends its challenge, loadPage() and post() turn the request into a code, and
// exchange() is given the verifier that proves the code belongs to the same client.
class AuthRoutesTest : public ServerTest {
protected:
    void SetUp() override {
        // The base setup comes first and leaves the server stopped, so options_ can still change
        // before startServer(). AuthRoutesClockTest relies on that gap.
        ServerTest::SetUp();
        startServer();
        verifier_ = *net::secureRandomToken();
    }

    // A request the issuer accepts; tests break it by replacing one value by name. The default
    // state holds characters that mean something in a query and in HTML, so a step that forgets to
    // encode or escape changes it. Just the challenge derived from verifier_ travels here, which
    // is why SetUp must have filled it.
    net::Fields authorization(const std::string& state = "st&<\"1", const std::string& nonce = "n-42") const {
        return {{"response_type", "code"},  {"client_id", kDefaultAudience}, {"redirect_uri", kRedirect},
                {"scope", "openid email profile"}, {"state", state},          {"nonce", nonce},
                {"code_challenge", net::pkceChallenge(verifier_)}, {"code_challenge_method", "S256"}};
    }

    // The port is known once the server runs, so this is built on demand. It is part of the
    // origin: the same host on another port is a different origin.
    std::string ownOrigin() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
    // What a browser's form post carries: the type and the page's own origin.
    HeaderList formFromPage() const { return {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", ownOrigin()}}; }

    // The hidden fields of a freshly loaded authorization page.
    net::Fields loadPage(const net::Fields& request) {
        const HttpReply page = client().request("GET", "/dev/oauth/authorize?" + net::formEncode(request));
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning
        // void. After a failed load the test continues with whatever fields the body yields, often
        // none.
        EXPECT_EQ(page.status, 200) << page.body;
        return hiddenFields(page.body);
    }
    // Appends what a person would type and press to the hidden fields. The form is a copy, so the
    // same page can be posted twice, and callers may add forged fields beforehand. The headers
    // have no default because the origin tests depend on choosing them.
    HttpReply post(net::Fields form, const std::string& decision, const std::string& email, const std::string& name,
                   const HeaderList& headers) {
        form.emplace_back("name", name);
        form.emplace_back("email", email);
        form.emplace_back("decision", decision);
        return client().request("POST", "/dev/oauth/authorize", net::formEncode(form), headers);
    }
    // What a browser does: load the page, fill in the form, press a button. Returns the answer.
    HttpReply answerPage(const net::Fields& request, const std::string& decision, const std::string& email,
                         const std::string& name) {
        return post(loadPage(request), decision, email, name, formFromPage());
    }

    // Redeems a code as the app would, outside the browser. The redirect is repeated here and must
    // equal the one the code was issued for; the verifier must hash to the challenge sent with
    // authorization(). The code is spent even when the exchange fails, so each attempt that should
    // succeed needs a new sign-in.
    HttpReply exchange(const std::string& code, const std::string& verifier,
                       const std::string& redirect = kRedirect) {
        return client().request("POST", "/dev/oauth/token",
                                net::formEncode({{"grant_type", "authorization_code"},
                                                 {"code", code},
                                                 {"redirect_uri", redirect},
                                                 {"client_id", kDefaultAudience},
                                                 {"code_verifier", verifier}}),
                                kForm);
    }

    // Stays the same for the whole test, so several codes obtained in one test can all be redeemed
    // with it.
    std::string verifier_;
};

TEST_F(AuthRoutesTest, DiscoveryNamesTheIssuerAndItsEndpointsOnThisServer) {
    const HttpReply r = client().request("GET", "/.well-known/openid-configuration");
    ASSERT_EQ(r.status, 200);
    const auto doc = nlohmann::json::parse(r.body);
    const std::string base = server_->baseUrl();
    // The issuer is a fixed name while the endpoints follow the server's base URL. Token checks
    // compare against kDevIssuer, so they hold whatever port the server got.
    EXPECT_EQ(doc["issuer"], auth::kDevIssuer);
    EXPECT_EQ(doc["authorization_endpoint"], base + "/dev/oauth/authorize");
    EXPECT_EQ(doc["token_endpoint"], base + "/dev/oauth/token");
    EXPECT_EQ(doc["jwks_uri"], base + "/dev/oauth/jwks");
    EXPECT_EQ(doc["code_challenge_methods_supported"], nlohmann::json::array({"S256"}));
    const HttpReply keys = client().request("GET", "/dev/oauth/jwks");
    ASSERT_EQ(keys.status, 200);
    // The published keys must load into the same verifier class that checks tokens in the tests
    // below.
    EXPECT_TRUE(net::IdTokenVerifier().addJwks(keys.body));
    // In a JSON Web Key, "d" is the private part, so its presence would publish the signing key.
    EXPECT_THAT(keys.body, Not(HasSubstr("\"d\"")));
}

TEST_F(AuthRoutesTest, ApprovedCodeGivesAVerifiableTokenWithTheNonceOnceOnly) {
    const HttpReply answer = answerPage(authorization(), "approve", "ada@example.com", "Ada <Lovelace>");
    // 303 makes the browser follow with a GET, so the posted form is not sent again to the app's
    // callback.
    ASSERT_EQ(answer.status, 303) << answer.body;
    const std::string location = answer.header("location");
    EXPECT_THAT(location, StartsWith(std::string(kRedirect) + "?"));
    EXPECT_EQ(queryValue(location, "state"), "st&<\"1") << "the state survives the page's HTML and comes back";
    const std::string code = queryValue(location, "code");
    ASSERT_FALSE(code.empty());

    // A fresh random token hashes to another challenge than the one stored with the code, so the
    // exchange is refused although code, client and redirect are right.
    const HttpReply wrongVerifier = exchange(code, *net::secureRandomToken());
    EXPECT_EQ(wrongVerifier.status, 400);
    EXPECT_THAT(wrongVerifier.body, HasSubstr("invalid_grant"));
    // A failed exchange spends the code as well: it is good once, whatever happens.
    EXPECT_EQ(exchange(code, verifier_).status, 400);

    // A second sign-in is needed because the first code is already spent; otherwise the next
    // refusal would prove nothing about the redirect.
    const std::string second = queryValue(
        answerPage(authorization(), "approve", "ada@example.com", "Ada <Lovelace>").header("location"), "code");
    // Just the port differs, 5556 instead of 5555, so the redirect has to match in full and not
    // merely by host and path.
    EXPECT_EQ(exchange(second, verifier_, "http://127.0.0.1:5556/callback").status, 400) << "another redirect";
    const std::string third = queryValue(
        answerPage(authorization(), "approve", "ada@example.com", "Ada <Lovelace>").header("location"), "code");
    const HttpReply ok = exchange(third, verifier_);
    ASSERT_EQ(ok.status, 200) << ok.body;
    // The reply carries a token, so caches must not keep it.
    EXPECT_EQ(ok.header("cache-control"), "no-store");
    const auto reply = nlohmann::json::parse(ok.body);
    EXPECT_EQ(reply["token_type"], "Bearer");

    // Starts empty and learns its keys from the published set, so the token is checked with no
    // more than an app could fetch.
    net::IdTokenVerifier v;
    ASSERT_TRUE(v.addJwks(client().request("GET", "/dev/oauth/jwks").body));
    net::IdTokenRules rules{{auth::kDevIssuer}, kDefaultAudience, std::string("n-42"), true};
    auto claims = v.verify(reply["id_token"].get<std::string>(), rules);
    ASSERT_TRUE(claims) << claims.error().message;
    EXPECT_EQ(claims->email, "ada@example.com");
    // The angle brackets pass through the form encoding and the token's JSON unchanged: the claim
    // holds the name as typed, not an HTML-escaped form.
    EXPECT_EQ(claims->name, "Ada <Lovelace>");
    // The same token and keys with one rule changed: the refusal shows that the nonce is really
    // compared and that the success above did not come from ignoring it.
    rules.nonce = "another";
    EXPECT_FALSE(v.verify(reply["id_token"].get<std::string>(), rules));
    EXPECT_EQ(exchange(third, verifier_).status, 400) << "a used code";
}

TEST_F(AuthRoutesTest, CancelRedirectsWithAccessDenied) {
    // The e-mail is empty, which an approval would not survive; cancelling must work without one.
    const HttpReply answer = answerPage(authorization("s2"), "cancel", "", "");
    ASSERT_EQ(answer.status, 303);
    EXPECT_EQ(queryValue(answer.header("location"), "error"), "access_denied");
    // The state comes back on refusal too, so the app can match the answer to the sign-in it
    // started.
    EXPECT_EQ(queryValue(answer.header("location"), "state"), "s2");
    EXPECT_EQ(queryValue(answer.header("location"), "code"), "");
}

TEST_F(AuthRoutesTest, RequestsThatCouldSendACodeElsewhereGetAPageAndNoRedirect) {
    // Each case changes one field of an otherwise valid request, so a 400 points at that field.
    // The redirect cases cover what a prefix or substring comparison would let through, such as
    // 127.0.0.1.evil.example or a host after user info.
    const struct {
        const char* what;
        std::string name;
        std::string value;
    } cases[] = {
        {"another client", "client_id", "someone-else"},
        {"a web redirect", "redirect_uri", "https://evil.example/callback"},
        {"a host that only starts like loopback", "redirect_uri", "http://127.0.0.1.evil.example:80/cb"},
        {"user info in the redirect", "redirect_uri", "http://evil@127.0.0.1:80/cb"},
        {"a redirect without a port", "redirect_uri", "http://127.0.0.1/cb"},
        {"a redirect with a fragment", "redirect_uri", "http://127.0.0.1:5555/cb#x"},
        {"an implicit grant", "response_type", "token"},
        {"a plain challenge", "code_challenge_method", "plain"},
        {"a short challenge", "code_challenge", "abc"},
        {"no state", "state", ""},
    };
    for (const auto& c : cases) {
        net::Fields request = authorization();
        // Replaces by name and does nothing if the name is absent. A misspelt name in the table
        // would leave the request valid, and the 400 expected below would then fail.
        for (auto& [k, v] : request)
            if (k == c.name) v = c.value;
        const HttpReply page = client().request("GET", "/dev/oauth/authorize?" + net::formEncode(request));
        EXPECT_EQ(page.status, 400) << c.what;
        // The client or its redirect cannot be relied on here, so the error stays on a page.
        // Sending it to the given address would already hand the browser over.
        EXPECT_EQ(page.header("location"), "") << c.what;
        net::Fields form = request;
        form.emplace_back("email", "ada@example.com");
        form.emplace_back("decision", "approve");
        // Posts the request's own fields, without loading a page first: the POST route must refuse
        // them without a redirect, as the GET route does.
        const HttpReply posted = client().request("POST", "/dev/oauth/authorize", net::formEncode(form), formFromPage());
        EXPECT_EQ(posted.status, 400) << c.what;
        EXPECT_EQ(posted.header("location"), "") << c.what;
    }
    // The page escapes what it echoes.
    const HttpReply page = client().request("GET", "/dev/oauth/authorize?" +
                                                       net::formEncode(authorization("\"><script>x</script>")));
    // Echoed raw, this state would close the value attribute and its tag, and the script element
    // after it would run.
    EXPECT_THAT(page.body, Not(HasSubstr("<script>")));
    net::Fields bad = authorization();
    bad.emplace_back("email", "not-an-address");
    bad.emplace_back("decision", "approve");
    EXPECT_EQ(client().request("POST", "/dev/oauth/authorize", net::formEncode(bad), formFromPage()).status, 400);
    // The page token is fresh and the origin is the page's own, so the address is the one thing
    // left to refuse.
    EXPECT_EQ(post(loadPage(authorization()), "approve", "not-an-address", "", formFromPage()).status, 400);
}

// A form that any page can post (a site the person visits, auto-submitting) must not sign anyone
// in: the answer needs the token of a page this issuer showed, once, and the page's own origin.
TEST_F(AuthRoutesTest, ApprovalsNeedThePagesOwnTokenAndASameOriginPost) {
    const HeaderList typeOnly = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // Builds on the content type in each case, so that a refusal comes from the origin headers and
    // not from an unreadable form.
    const auto with = [&](std::vector<std::pair<std::string, std::string>> extra) {
        HeaderList h = typeOnly;
        h.insert(h.end(), extra.begin(), extra.end());
        return h;
    };
    // Origin decides when it is present; Sec-Fetch-Site counts when it is absent, and then must be
    // exactly same-origin. A same-site value is too weak, since a site ignores the port and
    // another local server would qualify. With neither header the post is refused.
    const struct {
        const char* what;
        bool freshPage;      // post the token of a page just loaded; otherwise the request's fields
        HeaderList headers;
        int status;
    } cases[] = {
        {"the request's fields without a page", false, formFromPage(), 400},
        {"another site's origin", true, with({{"Origin", "http://evil.example"}}), 400},
        {"another loopback name's origin", true, with({{"Origin", "http://localhost:1"}}), 400},
        {"an opaque origin", true, with({{"Origin", "null"}}), 400},
        {"neither origin nor fetch site", true, typeOnly, 400},
        {"a cross-site fetch", true, with({{"Sec-Fetch-Site", "cross-site"}}), 400},
        {"a same-site fetch", true, with({{"Sec-Fetch-Site", "same-site"}}), 400},
        {"a lying fetch site beside a foreign origin", true,
         with({{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "same-origin"}}), 400},
        {"the page's own origin", true, formFromPage(), 303},
        {"a same-origin fetch without origin", true, with({{"Sec-Fetch-Site", "same-origin"}}), 303},
    };
    for (const auto& c : cases) {
        // Loads a new page per case because an accepted answer spends the token; a shared one
        // would let one case decide the next.
        const net::Fields form = c.freshPage ? loadPage(authorization()) : authorization();
        const HttpReply answer = post(form, "approve", "ada@example.com", "Ada", c.headers);
        EXPECT_EQ(answer.status, c.status) << c.what;
        if (c.status != 303) {
            EXPECT_EQ(answer.header("location"), "") << c.what;
        }
    }
    // A page's token is good for one answer, and only its own.
    const net::Fields page = loadPage(authorization());
    // The page carries its token and none of the request's fields: the server keeps the request
    // and finds it by that token. This is what makes the forged fields below harmless to the
    // result.
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].first, "page_token");
    EXPECT_EQ(post(page, "approve", "ada@example.com", "Ada", formFromPage()).status, 303);
    // Same token and right origin, different person: the second answer is refused because the
    // first one used the token up.
    EXPECT_EQ(post(page, "approve", "eve@example.com", "Eve", formFromPage()).status, 400) << "used";
    EXPECT_EQ(post({{"page_token", std::string(43, 'A')}}, "approve", "eve@example.com", "Eve", formFromPage()).status,
              400)
        << "made up";
    // The code goes to the redirect of the page's request, whatever the answer's fields say.
    net::Fields forged = loadPage(authorization("s9"));
    // Appended after the token, these contradict the request the page was loaded for. The answer
    // must still go to kRedirect with state "s9".
    forged.emplace_back("redirect_uri", "http://127.0.0.1:6666/steal");
    forged.emplace_back("state", "other");
    const HttpReply bound = post(forged, "approve", "ada@example.com", "Ada", formFromPage());
    ASSERT_EQ(bound.status, 303);
    EXPECT_THAT(bound.header("location"), StartsWith(std::string(kRedirect) + "?"));
    EXPECT_EQ(queryValue(bound.header("location"), "state"), "s9");
}

// A web page whose name resolves to 127.0.0.1 reaches the port but names itself in Host.
TEST_F(AuthRoutesTest, IssuerAnswersUnderItsLoopbackNamesOnly) {
    const std::string port = std::to_string(server_->port());
    const std::string page = "/dev/oauth/authorize?" + net::formEncode(authorization());
    // Covers near misses as well as foreign names: a right address with a wrong port, another
    // loopback address, a name that merely begins with localhost, and the right port with a digit
    // added, which a prefix comparison would accept.
    const std::vector<std::string> foreign = {"evil.example:" + port, "evil.example", "127.0.0.1:1", "127.0.0.2:" + port,
                                              "localhost.evil.example:" + port, "127.0.0.1:" + port + "0"};
    for (const std::string& host : foreign) {
        // The connection still goes to the test server; just the Host header differs. 421 is the
        // HTTP status for a request sent to a server that does not answer for that name.
        EXPECT_EQ(client().request("GET", page, "", {{"Host", host}}).status, 421) << host;
        // The grant has no code or verifier, so it could not succeed anyway. Getting 421 and not
        // 400 shows that the host is checked before the form.
        EXPECT_EQ(client().request("POST", "/dev/oauth/token", "grant_type=authorization_code", {{"Host", host}, kForm[0]})
                      .status,
                  421)
            << host;
        EXPECT_EQ(client().request("POST", "/dev/token", "email=eve%40example.com", {{"Host", host}, kForm[0]}).status,
                  421)
            << host;
    }
    // Host names compare without regard to case, and an IPv6 address stands in brackets so that
    // its colons are not taken for the port.
    const std::vector<std::string> own = {"127.0.0.1:" + port, "localhost:" + port, "LocalHost:" + port, "[::1]:" + port};
    for (const std::string& host : own)
        EXPECT_EQ(client().request("GET", page, "", {{"Host", host}}).status, 200) << host;
}

// Approvals in a burst push out only their own client's oldest codes: a person's sign-in that
// follows them still gets its code and its token.
TEST_F(AuthRoutesTest, ThreeHundredFastApprovalsDoNotLockOutARealSignIn) {
    std::vector<std::string> flood;
    for (int i = 0; i < 300; ++i) {
        net::Fields request = authorization();
        for (auto& [k, v] : request)
            if (k == "redirect_uri") v = "http://127.0.0.1:" + std::to_string(6000 + i % 3) + "/cb";
        const HttpReply answer = answerPage(request, "approve", "eve@example.com", "Eve");
        ASSERT_EQ(answer.status, 303) << i << " " << answer.body;
        flood.push_back(queryValue(answer.header("location"), "code"));
    }
    // Uses kRedirect, which the burst did not touch, so its code must not be crowded out by the
    // 300 before it.
    const HttpReply mine = answerPage(authorization(), "approve", "ada@example.com", "Ada");
    ASSERT_EQ(mine.status, 303) << mine.body;
    const HttpReply token = exchange(queryValue(mine.header("location"), "code"), verifier_);
    EXPECT_EQ(token.status, 200) << token.body;
    // The same burst from the person's own client: the newest code is the one that works.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(answerPage(authorization(), "approve", "eve@example.com", "Eve").status, 303);
    // Now the burst shared this redirect. The store must make room by dropping older codes, not by
    // refusing the new one, or this answer would not be a 303.
    const HttpReply again = answerPage(authorization(), "approve", "ada@example.com", "Ada");
    ASSERT_EQ(again.status, 303) << again.body;
    EXPECT_EQ(exchange(queryValue(again.header("location"), "code"), verifier_).status, 200);
}

// On the issuer's clock: a page is good for 10 minutes and a code for 2; what has expired is gone
// before anything is counted, so a store that many clients filled takes a new sign-in at once.
class AuthRoutesClockTest : public AuthRoutesTest {
protected:
    // Calls the base setup directly and skips the one of AuthRoutesTest, which would start the
    // server before the clock is in place. The verifier must therefore be set here again.
    void SetUp() override {
        ServerTest::SetUp();
        // Reads now_ at each call, so a test moves the issuer's time by adding to it, without
        // waiting.
        options_.nowSeconds = [this] { return now_.load(); };
        startServer();
        verifier_ = *net::secureRandomToken();
    }
    // A valid request from another client, told apart by the port of its redirect.
    net::Fields from(int port) const {
        net::Fields request = authorization();
        for (auto& [k, v] : request)
            if (k == "redirect_uri") v = "http://127.0.0.1:" + std::to_string(port) + "/cb";
        return request;
    }
    // Atomic because the test advances it while the running server may read it. Time stands still
    // until a test adds to it.
    std::atomic<std::int64_t> now_{1'800'000'000};
};

TEST_F(AuthRoutesClockTest, PagesAndCodesExpireAndLeaveAtOnce) {
    const net::Fields page = loadPage(authorization());
    // 10 minutes are 600 seconds; 601 is just past the page's life.
    now_ += 601;
    EXPECT_EQ(post(page, "approve", "ada@example.com", "Ada", formFromPage()).status, 400) << "an expired page";
    const HttpReply late = answerPage(authorization(), "approve", "ada@example.com", "Ada");
    ASSERT_EQ(late.status, 303);
    // 2 minutes are 120 seconds; 121 is just past the code's life. The verifier and redirect are
    // right, so age is the reason for the refusal.
    now_ += 121;
    EXPECT_EQ(exchange(queryValue(late.header("location"), "code"), verifier_).status, 400) << "an expired code";

    // 32 clients with 8 codes each fill the store: a 33rd client waits only until they expire.
    for (int client = 0; client < 32; ++client)
        for (int i = 0; i < 8; ++i) ASSERT_EQ(answerPage(from(7000 + client), "approve", "e@x.y", "E").status, 303);
    // The clock has not moved, so all 32 * 8 = 256 codes are still live. A new client is turned
    // away with 503 and does not push out a code that belongs to another.
    EXPECT_EQ(answerPage(from(8000), "approve", "ada@example.com", "Ada").status, 503);
    // Enough for the codes to expire, though not for a page. The next sign-in succeeds at once, so
    // expired codes must be dropped before the store is judged full.
    now_ += 121;
    const HttpReply after = answerPage(authorization(), "approve", "ada@example.com", "Ada");
    ASSERT_EQ(after.status, 303) << after.body;
    EXPECT_EQ(exchange(queryValue(after.header("location"), "code"), verifier_).status, 200);
}

// The embedded backend answers under its loopback names only; a server on the network keeps
// taking whatever name its operator gave it.
TEST_F(ServerTest, LoopbackOnlyServerRefusesOtherHostNamesOnEveryRoute) {
    // Must be set before startServer(), as the clock is in AuthRoutesClockTest.
    options_.hostNames = HostNames::loopbackOnly;
    startServer();
    const std::string port = std::to_string(server_->port());
    // The targets span different kinds of route. Each must give 421 whether or not the item
    // exists, so the host check has to come before the lookup.
    for (const char* target : {"/api/checkgames", "/healthz", "/db/.json", "/images/x.png"})
        EXPECT_EQ(client().request("GET", target, "", {{"Host", "rebound.example:" + port}}).status, 421) << target;
    EXPECT_EQ(client().request("GET", "/api/checkgames").status, 200);
    EXPECT_EQ(client().request("GET", "/api/checkgames", "", {{"Host", "localhost:" + port}}).status, 200);
}

TEST_F(ServerTest, NetworkServerTakesAnyHostName) {
    // Starts with hostNames left as the fixture has it, in contrast to the test above.
    startServer();
    EXPECT_EQ(client().request("GET", "/api/checkgames", "", {{"Host", "games.example"}}).status, 200);
}

TEST_F(AuthRoutesTest, CloudSignInAnswersWhoTheTokenNames) {
    const std::string token = tokenFor("ada@example.com", "Ada Lovelace");
    const HttpReply ok = client().request("POST", "/auth/signin", "", bearer(token));
    ASSERT_EQ(ok.status, 200) << ok.body;
    // Comparing parsed JSON ignores the order of the keys but still fails on an extra or missing
    // field.
    EXPECT_EQ(nlohmann::json::parse(ok.body),
              nlohmann::json::parse(R"({"displayName":"Ada Lovelace","email":"ada@example.com"})"));
    // The signature is the last part of the token, so cutting 4 characters leaves the header and
    // claims whole. The refusal must then name the signature.
    const HttpReply refused = client().request("POST", "/auth/signin", "", bearer(token.substr(0, token.size() - 4)));
    EXPECT_EQ(refused.status, 401);
    EXPECT_THAT(refused.body, HasSubstr("signature"));
    EXPECT_EQ(client().request("POST", "/auth/signin").status, 401);
    // /dev/token passes a nonce on.
    const HttpReply minted = client().request(
        "POST", "/dev/token", net::formEncode({{"email", "ada@example.com"}, {"nonce", "abc"}}), kForm);
    net::IdTokenVerifier v;
    ASSERT_TRUE(v.addJwks(client().request("GET", "/dev/oauth/jwks").body));
    // This route answers with idToken, while the token endpoint of the code grant uses id_token.
    EXPECT_TRUE(v.verify(nlohmann::json::parse(minted.body)["idToken"].get<std::string>(),
                         {{auth::kDevIssuer}, kDefaultAudience, std::string("abc"), true}));
}

// The issuer serves loopback clients only: it signs a token for whatever e-mail is typed.
TEST(AuthRoutes, PageAnswerAndTokenRefuseClientsFromElsewhere) {
    // Calls the handlers through a Router without a server, because a test client on this machine
    // would itself come from loopback; here fromLoopback can be set by hand.
    testsupport::TempDir dir("auth");
    placeTestKey(dir.path(), 0);
    auto made = auth::DevIssuer::openOrCreate(dir.path(), auth::kDevIssuer, kDefaultAudience);
    ASSERT_TRUE(made) << made.error().message;
    // The local variable owns the issuer and deps holds a plain pointer to it. It is declared
    // before the router, so it is destroyed after the handlers that use it.
    auto issuer = std::move(made).value();
    Router router;
    auth::AuthRouteDeps deps;
    deps.devIssuer = issuer.get();
    deps.baseUrl = [] { return std::string("http://127.0.0.1:1"); };
    auth::registerAuthRoutes(router, deps);
    for (const char* method : {"GET", "POST"}) {
        Request r;
        r.method = method;
        r.path = "/dev/oauth/authorize";
        r.fromLoopback = false;
        // A complete request, so the client's origin is what the GET is refused for. The challenge
        // has 43 characters, the length of a 32-byte SHA-256 hash in unpadded base64url; a shorter
        // one would be refused for its own sake.
        r.query = {{"client_id", kDefaultAudience}, {"redirect_uri", kRedirect}, {"response_type", "code"},
                   {"state", "s"}, {"code_challenge", std::string(43, 'a')}, {"code_challenge_method", "S256"},
                   {"email", "a@b.c"}, {"decision", "approve"}};
        const Response answer = router.find(method, r.path)->handler(r);
        EXPECT_EQ(answer.status, 400) << method;
        for (const auto& [name, value] : answer.headers) EXPECT_NE(name, "Location") << method;
    }
    Request token;
    token.method = "POST";
    token.path = "/dev/oauth/token";
    token.fromLoopback = false;
    // The request has no form at all, yet the answer is 403 and not 400: the caller's address is
    // judged before the grant is read.
    EXPECT_EQ(router.find("POST", token.path)->handler(token).status, 403);
    Request discovery;
    discovery.path = "/.well-known/openid-configuration";
    EXPECT_EQ(router.find("GET", discovery.path)->handler(discovery).status, 200) << "discovery is public";
}

}  // namespace
}  // namespace server::test
