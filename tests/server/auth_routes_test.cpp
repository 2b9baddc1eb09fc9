// The sign-in routes: the dev issuer's discovery, authorization page and PKCE code grant as a native
// app's browser and token request meet them, and the cloud authentication exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// The tests read the code out of the Location header, so nothing has to listen on this port. A
// code is bound to this exact string: exchanging it with port 5556 in place of 5555 gives a 400.
constexpr const char* kRedirect = "http://127.0.0.1:5555/callback";
const HeaderList kForm = {{"Content-Type", "application/x-www-form-urlencoded"}};

// The hidden fields of the authorization page's form, decoded from the HTML.
net::Fields hiddenFields(const std::string& html) {
    net::Fields out;
    // The pattern expects this attribute order and double quotes. A hidden input written any other
    // way is skipped without an error and is then missing from the posted form. Stopping at the
    // next quote works because a quote inside a value arrives as &quot;.
    const std::regex input(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), input); it != std::sregex_iterator(); ++it) {
        std::string value = (*it)[2];
        // The ampersand entity has to be decoded last. The text "&lt;" is written as "&amp;lt;" in
        // HTML and must come back as "&lt;"; with the ampersand first it would turn into "<".
        for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
                 {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
            // The search goes on after the character just put in, so decoded text is not decoded
            // again: "&amp;amp;" becomes "&amp;" and stays so.
            for (size_t p = value.find(entity); p != std::string::npos; p = value.find(entity, p + 1))
                value.replace(p, entity.size(), c);
        }
        out.emplace_back((*it)[1], value);
    }
    return out;
}

std::string queryValue(const std::string& url, const std::string& name) {
    const auto q = url.find('?');
    auto fields = net::formDecode(q == std::string::npos ? "" : url.substr(q + 1));
    if (!fields) return {};
    for (const auto& [k, v] : *fields)
        if (k == name) return v;
    return {};
}

// Each test gets a running server and a verifier of its own. The usual path is authorization() for
// the request, answerPage() for the redirect, queryValue() for the code and exchange() for the
// token.
class AuthRoutesTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        startServer();
        // Has to be set before authorization() is called, because the challenge in the request is
        // computed from it.
        verifier_ = *net::secureRandomToken();
    }

    // The default state holds characters that are special in a query or in HTML, so a missing
    // layer of encoding or escaping shows up as a changed state. Tests that need one wrong field
    // overwrite it by name in the returned list.
    net::Fields authorization(const std::string& state = "st&<\"1", const std::string& nonce = "n-42") const {
        return {{"response_type", "code"},  {"client_id", kDefaultAudience}, {"redirect_uri", kRedirect},
                {"scope", "openid email profile"}, {"state", state},          {"nonce", nonce},
                {"code_challenge", net::pkceChallenge(verifier_)}, {"code_challenge_method", "S256"}};
    }

    // What a browser does: load the page, fill in the form, press a button. Returns the answer.
    HttpReply answerPage(const net::Fields& request, const std::string& decision, const std::string& email,
                         const std::string& name) {
        const HttpReply page = client().request("GET", "/dev/oauth/authorize?" + net::formEncode(request));
        EXPECT_EQ(page.status, 200) << page.body;
        // The request's fields are posted as the page wrote them, not copied from the argument. A
        // field that the page drops or escapes wrongly therefore reaches the server damaged and
        // fails the test.
        net::Fields form = hiddenFields(page.body);
        form.emplace_back("name", name);
        form.emplace_back("email", email);
        form.emplace_back("decision", decision);
        return client().request("POST", "/dev/oauth/authorize", net::formEncode(form), kForm);
    }

    // The verifier is a parameter, not read from the fixture, so that a test can send a wrong one.
    // The redirect defaults to the one authorization() asked for, since both must agree.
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

    // The raw PKCE secret. The authorization request carries only its S256 challenge; the secret
    // itself is first sent in the token request.
    std::string verifier_;
};

TEST_F(AuthRoutesTest, DiscoveryNamesTheIssuerAndItsEndpointsOnThisServer) {
    const HttpReply r = client().request("GET", "/.well-known/openid-configuration");
    ASSERT_EQ(r.status, 200);
    const auto doc = nlohmann::json::parse(r.body);
    // The endpoints follow the address this server runs on, while the issuer is a fixed constant
    // that does not change with the port.
    const std::string base = server_->baseUrl();
    EXPECT_EQ(doc["issuer"], auth::kDevIssuer);
    EXPECT_EQ(doc["authorization_endpoint"], base + "/dev/oauth/authorize");
    EXPECT_EQ(doc["token_endpoint"], base + "/dev/oauth/token");
    EXPECT_EQ(doc["jwks_uri"], base + "/dev/oauth/jwks");
    EXPECT_EQ(doc["code_challenge_methods_supported"], nlohmann::json::array({"S256"}));
    const HttpReply keys = client().request("GET", "/dev/oauth/jwks");
    ASSERT_EQ(keys.status, 200);
    EXPECT_TRUE(net::IdTokenVerifier().addJwks(keys.body));
    // In a JWK the member "d" is the private exponent. The quotes are part of the search so that
    // other text containing the letter does not match.
    EXPECT_THAT(keys.body, Not(HasSubstr("\"d\"")));
}

TEST_F(AuthRoutesTest, ApprovedCodeGivesAVerifiableTokenWithTheNonceOnceOnly) {
    // The angle brackets in the name must survive the form, the stored grant and the token's
    // claims; the name is compared again after verification.
    const HttpReply answer = answerPage(authorization(), "approve", "ada@example.com", "Ada <Lovelace>");
    ASSERT_EQ(answer.status, 303) << answer.body;
    const std::string location = answer.header("location");
    EXPECT_THAT(location, StartsWith(std::string(kRedirect) + "?"));
    EXPECT_EQ(queryValue(location, "state"), "st&<\"1") << "the state survives the page's HTML and comes back";
    const std::string code = queryValue(location, "code");
    ASSERT_FALSE(code.empty());

    // A fresh random token does not hash to the challenge sent with the request, so the code is
    // right and only the proof is wrong.
    const HttpReply wrongVerifier = exchange(code, *net::secureRandomToken());
    EXPECT_EQ(wrongVerifier.status, 400);
    EXPECT_THAT(wrongVerifier.body, HasSubstr("invalid_grant"));
    // A failed exchange spends the code as well: it is good once, whatever happens.
    EXPECT_EQ(exchange(code, verifier_).status, 400);

    // The first code is spent by now, so the redirect check needs a new one. Otherwise its 400
    // could come from the reuse and would prove nothing.
    const std::string second = queryValue(
        answerPage(authorization(), "approve", "ada@example.com", "Ada <Lovelace>").header("location"), "code");
    EXPECT_EQ(exchange(second, verifier_, "http://127.0.0.1:5556/callback").status, 400) << "another redirect";
    // The failed exchange with the other redirect has used up the second code too, hence a third
    // sign-in for the successful case.
    const std::string third = queryValue(
        answerPage(authorization(), "approve", "ada@example.com", "Ada <Lovelace>").header("location"), "code");
    const HttpReply ok = exchange(third, verifier_);
    ASSERT_EQ(ok.status, 200) << ok.body;
    // OAuth asks for this header on token answers so that no cache keeps a copy of the token.
    EXPECT_EQ(ok.header("cache-control"), "no-store");
    const auto reply = nlohmann::json::parse(ok.body);
    EXPECT_EQ(reply["token_type"], "Bearer");

    net::IdTokenVerifier v;
    ASSERT_TRUE(v.addJwks(client().request("GET", "/dev/oauth/jwks").body));
    // The nonce here is the default of authorization(); it has travelled through the page and the
    // code into the token.
    net::IdTokenRules rules{{auth::kDevIssuer}, kDefaultAudience, std::string("n-42"), true};
    auto claims = v.verify(reply["id_token"].get<std::string>(), rules);
    ASSERT_TRUE(claims) << claims.error().message;
    EXPECT_EQ(claims->email, "ada@example.com");
    EXPECT_EQ(claims->name, "Ada <Lovelace>");
    // The same token is checked against another nonce, which shows that the verifier really
    // compares it and that the success above was no accident.
    rules.nonce = "another";
    EXPECT_FALSE(v.verify(reply["id_token"].get<std::string>(), rules));
    EXPECT_EQ(exchange(third, verifier_).status, 400) << "a used code";
}

TEST_F(AuthRoutesTest, CancelRedirectsWithAccessDenied) {
    // Name and e-mail are left empty because cancelling must work without a filled-in form.
    const HttpReply answer = answerPage(authorization("s2"), "cancel", "", "");
    ASSERT_EQ(answer.status, 303);
    EXPECT_EQ(queryValue(answer.header("location"), "error"), "access_denied");
    EXPECT_EQ(queryValue(answer.header("location"), "state"), "s2");
    // queryValue() gives an empty string for a missing field, so this also holds when the redirect
    // has no code at all.
    EXPECT_EQ(queryValue(answer.header("location"), "code"), "");
}

TEST_F(AuthRoutesTest, RequestsThatCouldSendACodeElsewhereGetAPageAndNoRedirect) {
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
    // Each case changes one field of a request that is otherwise accepted, so a 400 can be put
    // down to that field.
    for (const auto& c : cases) {
        net::Fields request = authorization();
        for (auto& [k, v] : request)
            if (k == c.name) v = c.value;
        const HttpReply page = client().request("GET", "/dev/oauth/authorize?" + net::formEncode(request));
        EXPECT_EQ(page.status, 400) << c.what;
        EXPECT_EQ(page.header("location"), "") << c.what;
        // The same fields are posted directly, without loading the page. The POST has to check the
        // request again, as a client can send it without ever having been shown the form.
        net::Fields form = request;
        form.emplace_back("email", "ada@example.com");
        form.emplace_back("decision", "approve");
        const HttpReply post = client().request("POST", "/dev/oauth/authorize", net::formEncode(form), kForm);
        EXPECT_EQ(post.status, 400) << c.what;
        EXPECT_EQ(post.header("location"), "") << c.what;
    }
    // The page escapes what it echoes.
    const HttpReply page = client().request("GET", "/dev/oauth/authorize?" +
                                                       net::formEncode(authorization("\"><script>x</script>")));
    // The state starts with a quote and a closing bracket to break out of the value attribute it
    // is echoed in. Unescaped, the script tag would become part of the page.
    EXPECT_THAT(page.body, Not(HasSubstr("<script>")));
    net::Fields bad = authorization();
    bad.emplace_back("email", "not-an-address");
    bad.emplace_back("decision", "approve");
    EXPECT_EQ(client().request("POST", "/dev/oauth/authorize", net::formEncode(bad), kForm).status, 400);
}

TEST_F(AuthRoutesTest, CloudSignInAnswersWhoTheTokenNames) {
    const std::string token = tokenFor("ada@example.com", "Ada Lovelace");
    const HttpReply ok = client().request("POST", "/auth/signin", "", bearer(token));
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(nlohmann::json::parse(ok.body),
              nlohmann::json::parse(R"({"displayName":"Ada Lovelace","email":"ada@example.com"})"));
    // Cutting the last four characters shortens only the signature, the last part of the token.
    // Header and claims stay intact, so the answer must complain about the signature and not about
    // a claim.
    const HttpReply refused = client().request("POST", "/auth/signin", "", bearer(token.substr(0, token.size() - 4)));
    EXPECT_EQ(refused.status, 401);
    EXPECT_THAT(refused.body, HasSubstr("signature"));
    EXPECT_EQ(client().request("POST", "/auth/signin").status, 401);
    // /dev/token passes a nonce on.
    const HttpReply minted = client().request(
        "POST", "/dev/token", net::formEncode({{"email", "ada@example.com"}, {"nonce", "abc"}}), kForm);
    net::IdTokenVerifier v;
    ASSERT_TRUE(v.addJwks(client().request("GET", "/dev/oauth/jwks").body));
    EXPECT_TRUE(v.verify(nlohmann::json::parse(minted.body)["idToken"].get<std::string>(),
                         {{auth::kDevIssuer}, kDefaultAudience, std::string("abc"), true}));
}

// The issuer serves loopback clients only: it signs a token for whatever e-mail is typed.
TEST(AuthRoutes, PageAnswerAndTokenRefuseClientsFromElsewhere) {
    // The handlers are called through the router without a server, because a test client
    // connecting over loopback could not pose as one from elsewhere; fromLoopback is set by hand
    // instead.
    testsupport::TempDir dir("auth");
    placeTestKey(dir.path(), 0);
    auto made = auth::DevIssuer::openOrCreate(dir.path(), auth::kDevIssuer, kDefaultAudience);
    ASSERT_TRUE(made) << made.error().message;
    // The routes get a raw pointer to the issuer, so this owner has to stay alive for as long as
    // handlers are called.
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
        // 43 characters is the length of an unpadded base64url SHA-256 hash, so the challenge has
        // the shape of a real S256 one.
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
    // The request has no form at all, yet the answer is 403 and not the 400 of a bad grant: the
    // caller's origin decides.
    EXPECT_EQ(router.find("POST", token.path)->handler(token).status, 403);
    Request discovery;
    discovery.path = "/.well-known/openid-configuration";
    EXPECT_EQ(router.find("GET", discovery.path)->handler(discovery).status, 200) << "discovery is public";
}

}  // namespace
}  // namespace server::test
