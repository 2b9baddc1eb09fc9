// Signed-in writes: every write needs a verified token, reads stay open.
#include <gtest/gtest.h>

#include "server/cloud/cloud_service.h"
#include "tests/server_cloud/cloud_test_support.h"

namespace {


// Accepts exactly "Bearer good"; records how often it was asked.
class ScriptedVerifier : public server::TokenVerifier {
public:
    // The whole header value must match, so a missing header and "Bearer forged" fail alike. The
    // count goes up before the check, so refused requests are counted too.
    base::Result<server::Identity> verify(const server::Request& request) const override {
        ++calls;
        if (request.header("authorization") == "Bearer good") return server::Identity{"a@b.c", "A"};
        return base::Error{"token missing or invalid"};
    }
    // Mutable because verify is const yet has to count.
    mutable std::atomic<int> calls{0};
};

using WriteAccess = cloudtest::CloudTest;
using server::cloud::CloudWrites;

TEST_F(WriteAccess, SignedInWritesNeedAVerifiedToken) {
    ScriptedVerifier verifier;
    // The service gets the verifier's address, so the verifier must stay alive for all the sends
    // below.
    open({{}, CloudWrites::signedIn, &verifier});
    const std::map<std::string, std::string> good = {{"authorization", "Bearer good"}};
    const std::map<std::string, std::string> bad = {{"authorization", "Bearer forged"}};

    struct Case {
        std::string method, target, body;
    };
    // The order matters: the accepted half picks entries by index, 0 and 2 to create, then 1 and 3
    // to delete what those created.
    const std::vector<Case> writes = {{"POST", "/v0/b/b/o?name=x", "bytes"},
                                      {"DELETE", "/v0/b/b/o/x", ""},
                                      {"PUT", "/db/SavedLevels/x.json", "\"x_CustomLevel.json\""},
                                      {"DELETE", "/db/SavedLevels/x.json", ""}};
    // Refused without a token and with a bad one: nothing changes.
    for (const auto& w : writes) {
        // A null pointer stands for no headers at all, so the four writes are refused twice each.
        // The cast gives both list elements the same pointer type, which the braced list needs.
        for (const auto* headers : {static_cast<const std::map<std::string, std::string>*>(nullptr), &bad}) {
            const auto r = send(w.method, w.target, w.body, headers ? *headers : std::map<std::string, std::string>{});
            EXPECT_EQ(r.status, 401) << w.method << " " << w.target;
            EXPECT_NE(r.body.find("token missing or invalid"), std::string::npos);
        }
    }
    // Neither refused upload nor refused set left anything behind. The deletes above also got 401
    // although their targets did not exist, so the token is judged before the lookup.
    EXPECT_EQ(send("GET", "/v0/b/b/o/x").status, 404);
    EXPECT_EQ(send("GET", "/db/SavedLevels.json").body, "null");

    // Accepted with a good one, in order: upload, set, then both deletes.
    const int before = verifier.calls;
    EXPECT_EQ(send("POST", writes[0].target, writes[0].body, good).status, 200);
    EXPECT_EQ(send("PUT", writes[2].target, writes[2].body, good).status, 200);
    // Reads need no token.
    EXPECT_EQ(send("GET", "/v0/b/b/o/x?alt=media").body, "bytes");
    EXPECT_EQ(send("GET", "/db/SavedLevels.json").body, R"({"x":"x_CustomLevel.json"})");
    EXPECT_EQ(send("DELETE", writes[1].target, "", good).status, 204);
    EXPECT_EQ(send("DELETE", writes[3].target, "", good).status, 200);
    // Subtracting the earlier count leaves out the refused attempts. Four accepted writes make
    // exactly four checks, so the two reads in between asked for none.
    EXPECT_EQ(verifier.calls - before, 4);
    EXPECT_EQ(send("GET", "/db/SavedLevels.json").body, "null");
}

TEST_F(WriteAccess, OpenWritesNeedNoToken) {
    ScriptedVerifier verifier;
    open({{}, CloudWrites::open, &verifier});
    EXPECT_EQ(send("POST", "/v0/b/b/o?name=x", "bytes").status, 200);
    EXPECT_EQ(send("PUT", "/db/a.json", "1").status, 200);
    // A verifier is supplied here as well, so zero calls shows that open mode skips the check
    // rather than ignoring its answer.
    EXPECT_EQ(verifier.calls, 0);
}

}  // namespace
