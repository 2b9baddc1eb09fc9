/*
 * Checks which tokens JwtVerifier accepts, why it refuses the others, how DevIssuer stores its
 * key, and the base64url coding underneath. Tokens are signed by issuer_, whose public keys
 * verifier() loads into a new JwtVerifier with a fixed clock. A second issuer, other_, differs
 * only in its key. Most cases start from the good claims that claims() builds and change one
 * thing, so a refusal can be pinned to that change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/auth/base64url.h"
#include "server/auth/dev_issuer.h"
#include "server/auth/jwt_verifier.h"
#include "tests/server/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace server::auth {
namespace {

namespace fs = std::filesystem;
// The verifier's clock always returns this value, so expiry cases are exact and do not depend on
// when the tests run.
constexpr std::int64_t kNow = 1'800'000'000;

class JwtVerifierTest : public ::testing::Test {
protected:
    // The issuers are made once for the suite: each loads a test key from a folder of its own.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>("jwt");
        server::test::placeTestKey(dir_->path() / "a", 0);
        server::test::placeTestKey(dir_->path() / "b", 1);
        auto a = DevIssuer::openOrCreate(dir_->path() / "a", "https://issuer.test", "client-1");
        // Same issuer name and audience as the first, so a token from here can fail on its
        // signature alone.
        auto b = DevIssuer::openOrCreate(dir_->path() / "b", "https://issuer.test", "client-1");
        ASSERT_TRUE(a && b);
        issuer_ = std::move(a).value();
        other_ = std::move(b).value();
    }
    static void TearDownTestSuite() {
        // The issuers go before the folder that holds their key files.
        issuer_.reset();
        other_.reset();
        dir_.reset();
    }
    std::unique_ptr<JwtVerifier> verifier() {
        // The options are the accepted issuers, the audience and the clock, in that order.
        auto v = std::make_unique<JwtVerifier>(JwtVerifierOptions{{"https://issuer.test"}, "client-1", [] { return kNow; }});
        auto added = v->addJwks(issuer_->publicJwks());
        EXPECT_TRUE(added) << added.error().message;
        return v;
    }
    // Returns the good claims with the patch applied as a JSON merge patch: a value replaces or
    // adds a claim, and null removes it. So {"exp", nullptr} gives a token with no expiry at all,
    // not one whose expiry is null.
    static std::string claims(nlohmann::json patch) {
        nlohmann::json c = {{"iss", "https://issuer.test"}, {"aud", "client-1"}, {"email", "ann@example.org"},
                            {"name", "Ann"},                {"exp", kNow + 60}};
        if (patch.is_object()) c.merge_patch(patch);  // "{}" arrives as null: no change
        return c.dump();
    }
    // Shared by the whole suite, so a test that adds a subfolder must not use the names a and b,
    // which hold the issuers' keys.
    static std::unique_ptr<testsupport::TempDir> dir_;
    static std::unique_ptr<DevIssuer> issuer_;
    static std::unique_ptr<DevIssuer> other_;
};
std::unique_ptr<testsupport::TempDir> JwtVerifierTest::dir_;
std::unique_ptr<DevIssuer> JwtVerifierTest::issuer_;
std::unique_ptr<DevIssuer> JwtVerifierTest::other_;

TEST_F(JwtVerifierTest, AcceptsAGoodTokenAndTellsWho) {
    auto vp = verifier();
    auto& v = *vp;
    auto r = v.verifyToken(issuer_->signClaims(claims({})));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->email, "ann@example.org");
    EXPECT_EQ(r->name, "Ann");
    // The audience may be a list; one matching entry is enough.
    EXPECT_TRUE(v.verifyToken(issuer_->signClaims(claims({{"aud", nlohmann::json::array({"x", "client-1"})}}))));
    // mint() builds the claims itself, so this checks that its tokens satisfy the same verifier.
    EXPECT_TRUE(v.verifyToken(issuer_->mint("bob@example.org", "Bob", kNow, 100)));
    Request req;
    req.headers["authorization"] = "Bearer " + issuer_->signClaims(claims({}));
    EXPECT_TRUE(v.verify(req));
}

TEST_F(JwtVerifierTest, RefusesBadTokens) {
    auto vp = verifier();
    auto& v = *vp;
    const std::string good = issuer_->signClaims(claims({}));
    // A JWT is header.claims.signature, so the first and last dots cut out the outer parts for
    // reuse in the forged tokens below.
    const std::string header = good.substr(0, good.find('.'));
    const std::string signature = good.substr(good.rfind('.') + 1);
    // Both headers name an algorithm other than RS256. A verifier that let the token choose could
    // accept no signature at all, or take the public key as an HMAC secret.
    const std::string noneHeader = base64UrlEncode(R"({"alg":"none","typ":"JWT"})");
    const std::string hsHeader = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    // The signature covers the header and claims as sent, so a genuine one must not carry over to
    // other claims.
    const std::string swappedClaims = header + "." + base64UrlEncode(claims({{"email", "eve@example.org"}})) + "." + signature;
    struct Case {
        const char* what;
        std::string token;
        const char* reason;  // part of the expected one-line reason
    };
    // A token is good only while the clock is before exp: kNow - 1 and kNow itself are both
    // refused, while the default kNow + 60 passes. The wrongly typed values, such as a number for
    // alg or iss, must end in an ordinary refusal and not in an exception from the JSON library.
    const std::vector<Case> cases = {
        {"empty", "", "not a JWT"},
        {"not a jwt", "abc", "not a JWT"},
        {"four parts", good + ".x", "not a JWT"},
        {"alg none", noneHeader + "." + base64UrlEncode(claims({})) + ".", "RS256"},
        {"alg HS256", hsHeader + "." + base64UrlEncode(claims({})) + "." + signature, "RS256"},
        {"claims swapped", swappedClaims, "signature"},
        {"other key", other_->signClaims(claims({})), "signature"},
        {"expired", issuer_->signClaims(claims({{"exp", kNow - 1}})), "expired"},
        {"expires now", issuer_->signClaims(claims({{"exp", kNow}})), "expired"},
        {"no exp", issuer_->signClaims(claims({{"exp", nullptr}})), "no expiry"},
        {"other audience", issuer_->signClaims(claims({{"aud", "client-2"}})), "audience"},
        {"other issuer", issuer_->signClaims(claims({{"iss", "https://evil.test"}})), "issuer"},
        {"no email", issuer_->signClaims(claims({{"email", nullptr}})), "no e-mail"},
        {"unverified email", issuer_->signClaims(claims({{"email_verified", false}})), "not verified"},
        {"bad base64", "!!!." + base64UrlEncode(claims({})) + "." + signature, "not a JWT"},
        {"alg not a string", base64UrlEncode(R"({"alg":5,"kid":[1]})") + "." + base64UrlEncode(claims({})) + "." + signature,
         "RS256"},
        {"header not an object", base64UrlEncode("[1]") + "." + base64UrlEncode(claims({})) + "." + signature,
         "not a JWT"},
        {"issuer not a string", issuer_->signClaims(claims({{"iss", 7}})), "issuer"},
    };
    for (const auto& c : cases) {
        auto r = v.verifyToken(c.token);
        // Fatal, because error() is read next and belongs to a refused token.
        ASSERT_FALSE(r) << c.what;
        const std::string& reason = r.error().message;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        // The reason must not repeat the token, so its last 20 characters are searched for.
        // Shorter tokens are skipped: for "abc" the subtraction would wrap round and substr would
        // throw.
        if (c.token.size() > 20) {
            EXPECT_EQ(reason.find(c.token.substr(c.token.size() - 20)), std::string::npos) << c.what;
        }
    }
    Request req;
    EXPECT_FALSE(v.verify(req));
    // The token itself is good, so only the scheme can be the cause of the refusal.
    req.headers["authorization"] = "Basic " + good;
    EXPECT_FALSE(v.verify(req));
}

TEST_F(JwtVerifierTest, JwksMustHoldAnRsaKey) {
    // Starts without keys, and each set below lacks a usable RSA key: not JSON, an EC key, a
    // modulus that is not base64url, and fields of the wrong type.
    JwtVerifier v({{"https://issuer.test"}, "client-1", {}});
    EXPECT_FALSE(v.addJwks("not json"));
    EXPECT_FALSE(v.addJwks(R"({"keys":[{"kty":"EC","crv":"P-256"}]})"));
    EXPECT_FALSE(v.addJwks(R"({"keys":[{"kty":"RSA","n":"!!","e":"AQAB"}]})"));
    EXPECT_FALSE(v.addJwks(R"({"keys":[{"kty":5},{"kty":"RSA","kid":3,"n":1,"e":"AQAB"}]})"));
    // A refused set must leave no key behind, so even a genuine token fails below.
    EXPECT_EQ(v.keyCount(), 0u);
    EXPECT_FALSE(v.verifyToken(issuer_->signClaims(claims({}))));
}

TEST_F(JwtVerifierTest, DevIssuerKeepsItsKeyPrivateAndStable) {
    // A new folder gets a new full-size key, stored for the owner only.
    const auto fresh = dir_->path() / "fresh";
    fs::create_directories(fresh);
    auto opened = DevIssuer::openOrCreate(fresh, "https://issuer.test", "client-1");
    ASSERT_TRUE(opened) << opened.error().message;
    auto& made = *opened;
    // The mask drops the set-id and sticky bits, so the comparison is with exactly 0600.
    EXPECT_EQ(fs::status(fresh / kDevIssuerKeyFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(made->publicJwks().find("\"d\""), std::string::npos);  // no private exponent
    // Opening again keeps the key, and tightens a key file others could read.
    fs::permissions(fresh / kDevIssuerKeyFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                    fs::perm_options::replace);
    auto reopened = DevIssuer::openOrCreate(fresh, "https://issuer.test", "client-1");
    ASSERT_TRUE(reopened) << reopened.error().message;
    auto& again = *reopened;
    EXPECT_EQ(again->publicJwks(), made->publicJwks());
    // Differs from the suite's test key, so the new folder got a key of its own.
    EXPECT_NE(again->publicJwks(), issuer_->publicJwks());
    // The 0604 set above is back to 0600.
    EXPECT_EQ(fs::status(fresh / kDevIssuerKeyFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir_->path() / "c");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the issuer opens it.
    std::ofstream(dir_->path() / "c" / kDevIssuerKeyFile) << "garbage";
    // A key file that cannot be parsed is an error; no new key is handed out in its place.
    EXPECT_FALSE(DevIssuer::openOrCreate(dir_->path() / "c", "i", "a"));
}

TEST(Base64Url, RoundTripsAndRefusesForeignCharacters) {
    // Lengths 0 to 6 cover each remainder modulo 3, and the last string adds high bytes and a NUL,
    // kept by its explicit length.
    for (std::string s : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("foob"),
                          std::string("fooba"), std::string("foobar"), std::string("\xff\xfe\x00", 3)}) {
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(s)), s);
    }
    // The 16 bits split into 62, 63 and, with two zero bits added, 60: the characters -, _ and 8,
    // with no padding written.
    EXPECT_EQ(base64UrlEncode("\xfb\xff"), "-_8");
    // Padding is accepted on input although the encoder writes none.
    EXPECT_EQ(base64UrlDecode("Zm9vYg=="), "foob");
    // The plus sign belongs to the standard base64 alphabet, not to base64url.
    EXPECT_EQ(base64UrlDecode("Zm9v+g"), std::nullopt);
    // One character carries 6 bits, too few for a byte.
    EXPECT_EQ(base64UrlDecode("Z"), std::nullopt);
}

}  // namespace
}  // namespace server::auth
