// The shared ID-token check as the app's sign-in uses it (the server's use is tested with its
// verifier in tests/server): the nonce, tokens without an e-mail, what a verified token tells.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net/crypto.h"
#include "net/id_token.h"
#include "server/auth/dev_issuer.h"
#include "tests/support/temp_dir.h"

namespace {

// Signs tokens with a development issuer and checks what the verifier makes of them. The suite
// shares one issuer, opened on a temporary directory. A test patches the default claims, has them
// signed and passes the token to a verifier that holds the issuer's public key. Both the expiry
// claim and the verifier's clock come from kNow, so the results do not depend on when the tests
// run.
constexpr std::int64_t kNow = 1'800'000'000;

class IdTokenTest : public ::testing::Test {
protected:
    // The directory has to exist first because the issuer is opened on its path. Tests only read
    // from the issuer, so one serves the whole suite.
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir("id-token");
        auto made = server::auth::DevIssuer::openOrCreate(dir_->path(), "https://issuer.test", "client-1");
        ASSERT_TRUE(made) << made.error().message;
        // release() hands ownership to the raw static pointer; TearDownTestSuite deletes it.
        issuer_ = std::move(made).value().release();
    }
    // Deletes in reverse order of creation, so the issuer is gone before the directory it was
    // opened on.
    static void TearDownTestSuite() {
        delete issuer_;
        delete dir_;
    }
    static std::string token(nlohmann::json patch) {
        nlohmann::json c = {{"iss", "https://issuer.test"}, {"aud", "client-1"}, {"sub", "s-1"},
                            {"email", "ada@example.com"},   {"name", "Ada"},     {"exp", kNow + 60},
                            {"nonce", "n-1"}};
        // A merge patch replaces or adds the keys it names and removes those set to null:
        // {"nonce": 7} changes the nonce, {"email": null} drops the e-mail, and an empty object
        // leaves the claims as they are.
        c.merge_patch(patch);
        return issuer_->signClaims(c.dump());
    }
    net::IdTokenVerifier verifier() const {
        net::IdTokenVerifier v([] { return kNow; });
        // valueOr(0) turns a refused key set into a count of 0, so a failure shows up here and not
        // as a puzzling refusal later.
        EXPECT_EQ(v.addJwks(issuer_->publicJwks()).valueOr(0), 1u);
        return v;
    }
    // The defaults match the claims token() signs. Passing nullopt means no nonce is expected; the
    // last field makes the e-mail required.
    static net::IdTokenRules rules(std::optional<std::string> nonce = std::string("n-1")) {
        return {{"https://issuer.test"}, "client-1", std::move(nonce), true};
    }
    static testsupport::TempDir* dir_;
    static server::auth::DevIssuer* issuer_;
};
testsupport::TempDir* IdTokenTest::dir_ = nullptr;
server::auth::DevIssuer* IdTokenTest::issuer_ = nullptr;

TEST_F(IdTokenTest, AVerifiedTokenTellsWhoItNames) {
    auto claims = verifier().verify(token(nlohmann::json::object()), rules());
    ASSERT_TRUE(claims) << claims.error().message;
    EXPECT_EQ(claims->issuer, "https://issuer.test");
    EXPECT_EQ(claims->subject, "s-1");
    EXPECT_EQ(claims->email, "ada@example.com");
    EXPECT_EQ(claims->name, "Ada");
    EXPECT_EQ(claims->nonce, "n-1");
    EXPECT_EQ(claims->expiresAt, kNow + 60);
}

TEST_F(IdTokenTest, TheNonceMustBeTheSignInsOwnWhenOneIsExpected) {
    const auto v = verifier();
    const struct {
        const char* what;
        nlohmann::json patch;
        std::optional<std::string> expected;
        bool ok;
    } cases[] = {
        {"same nonce", nlohmann::json::object(), "n-1", true},
        {"another sign-in's nonce", {{"nonce", "n-2"}}, "n-1", false},
        {"no nonce in the token", {{"nonce", nullptr}}, "n-1", false},
        {"a nonce that is not text", {{"nonce", 7}}, "n-1", false},
        {"no nonce expected", {{"nonce", nullptr}}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto r = v.verify(token(c.patch), rules(c.expected));
        EXPECT_EQ(r.ok(), c.ok) << c.what;
        if (!c.ok) {
            // The reason must mention the nonce; otherwise a token refused for some other fault
            // would pass the case.
            EXPECT_NE(r.error().message.find("nonce"), std::string::npos) << c.what;
        }
    }
}

TEST_F(IdTokenTest, AnEmailIsRequiredUnlessTheRulesSayOtherwise) {
    const auto v = verifier();
    const std::string noEmail = token({{"email", nullptr}});
    EXPECT_FALSE(v.verify(noEmail, rules()));
    auto lenient = rules();
    lenient.requireEmail = false;
    auto claims = v.verify(noEmail, lenient);
    ASSERT_TRUE(claims) << claims.error().message;
    EXPECT_EQ(claims->email, "");
    // An e-mail that is there must still not be marked unverified.
    EXPECT_FALSE(v.verify(token({{"email_verified", false}}), lenient));
    // And nothing is trusted without the issuer's key, whatever the rules.
    EXPECT_FALSE(net::IdTokenVerifier([] { return kNow; }).verify(token(nlohmann::json::object()), lenient));
}

TEST_F(IdTokenTest, JsonWithANulByteIsRefusedNotReadUpToIt) {
    // The claims and the key set read as valid JSON up to the NUL; what follows it must not be
    // silently dropped.
    nlohmann::json c = {{"iss", "https://issuer.test"}, {"aud", "client-1"}, {"sub", "s-1"},
                        {"email", "ada@example.com"},   {"exp", kNow + 60}};
    // The length is given because a string built from the bare literal would end at its first
    // byte, the NUL. One NUL and 27 characters of JSON make 28.
    const std::string junk("\0{\"email\":\"eve@example.com\"}", 28);
    // The same claims without the tail are accepted, so the refusal below is due to the tail
    // alone.
    EXPECT_TRUE(verifier().verify(issuer_->signClaims(c.dump()), rules(std::nullopt)));
    EXPECT_FALSE(verifier().verify(issuer_->signClaims(c.dump() + junk), rules(std::nullopt)));
    net::IdTokenVerifier v([] { return kNow; });
    EXPECT_FALSE(v.addJwks(issuer_->publicJwks() + junk));
    // A refused key set leaves no key behind, not even the valid one before the NUL.
    EXPECT_EQ(v.keyCount(), 0u);
}

TEST(Crypto, PkceChallengeAndRandomTokens) {
    // RFC 7636, appendix B.
    EXPECT_EQ(net::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    auto a = net::secureRandomToken();
    auto b = net::secureRandomToken();
    ASSERT_TRUE(a && b);
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 base64url characters without
    // padding.
    EXPECT_EQ(a->size(), 43u);
    EXPECT_EQ(a->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(net::sha256("abc").size(), 32u);
}

}  // namespace
