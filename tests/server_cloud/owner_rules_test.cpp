// Owner rules of signed-in cloud writes: the first writer of an object or leaf owns it, only the
// owner changes or removes it, and the nodes that hold every account's records are never written
// whole, whatever the mode.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/cloud/cloud_service.h"
#include "tests/server_cloud/cloud_test_support.h"

namespace {

// "Bearer a" is a@example.com, "Bearer A" the same account spelt in capitals, "Bearer b" another.
class TwoAccounts : public server::TokenVerifier {
public:
    base::Result<server::Identity> verify(const server::Request& request) const override {
        const std::string h = request.header("authorization");
        if (h == "Bearer a") return server::Identity{"a@example.com", "A"};
        if (h == "Bearer A") return server::Identity{"A@Example.com", "A"};
        if (h == "Bearer b") return server::Identity{"b@example.com", "B"};
        return base::Error{"token missing or invalid"};
    }
};

using OwnerRules = cloudtest::CloudTest;
using server::cloud::CloudWrites;

std::map<std::string, std::string> as(const std::string& who) { return {{"authorization", "Bearer " + who}}; }

struct Step {
    const char* who;
    const char* method;
    const char* target;
    const char* body;
    int status;
};

TEST_F(OwnerRules, OnlyTheFirstWriterChangesWhatItWrote) {
    TwoAccounts verifier;
    open({{}, CloudWrites::signedIn, &verifier});
    const std::vector<Step> steps = {
        // Objects: A's level cannot be overwritten or deleted by B; A (any spelling) may.
        {"a", "POST", "/v0/b/A/o?name=levels%2FA1", "mine", 200},
        {"b", "POST", "/v0/b/A/o?name=levels%2FA1", "yours now", 403},
        {"b", "DELETE", "/v0/b/A/o/levels%2FA1", "", 403},
        {"A", "POST", "/v0/b/A/o?name=levels%2FA1", "mine again", 200},
        // Leaves: B cannot replace A's record, nor remove it, nor hide it under a value above it.
        {"a", "PUT", "/db/SavedLevels/A1.json", "\"A1_CustomLevel.json\"", 200},
        {"b", "PUT", "/db/SavedLevels/A1.json", "\"stolen\"", 403},
        {"b", "DELETE", "/db/SavedLevels/A1.json", "", 403},
        {"b", "PUT", "/db/SavedLevels/B1.json", "\"B1_CustomLevel.json\"", 200},
        // A node is removed only by who owns every leaf beneath it.
        {"a", "PUT", "/db/x/a.json", "1", 200},
        {"b", "PUT", "/db/x/b.json", "2", 200},
        {"a", "DELETE", "/db/x.json", "", 403},
        {"a", "PUT", "/db/x.json", "{\"a\":3}", 403},
        {"a", "DELETE", "/db/x/a.json", "", 200},
        {"b", "DELETE", "/db/x.json", "", 200},
        // A leaf above a path is replaced by a write below it: that too needs its owner.
        {"a", "PUT", "/db/y.json", "1", 200},
        {"b", "PUT", "/db/y/z.json", "2", 403},
        // The root and the app's node are never written whole, not even by whoever owns it all.
        {"a", "DELETE", "/db/SavedLevels.json", "", 403},
        {"b", "PUT", "/db/SavedLevels.json", "{}", 403},
        {"a", "DELETE", "/db/.json", "", 403},
        {"a", "PUT", "/db/.json", "null", 403},
    };
    for (const auto& s : steps)
        EXPECT_EQ(send(s.method, s.target, s.body, as(s.who)).status, s.status)
            << s.who << " " << s.method << " " << s.target;

    EXPECT_EQ(send("GET", "/v0/b/A/o/levels%2FA1?alt=media").body, "mine again");
    EXPECT_EQ(send("GET", "/db/SavedLevels.json").body,
              R"({"A1":"A1_CustomLevel.json","B1":"B1_CustomLevel.json"})");
    EXPECT_EQ(send("GET", "/db/x.json").body, "null");
    EXPECT_EQ(send("GET", "/db/y.json").body, "1");
}

TEST_F(OwnerRules, WhatOpenWritesLeftIsTakenByTheFirstSignedInWriter) {
    TwoAccounts verifier;
    open({{}, CloudWrites::open, &verifier});
    ASSERT_EQ(send("POST", "/v0/b/A/o?name=n", "open").status, 200);
    ASSERT_EQ(send("PUT", "/db/SavedLevels/n.json", "\"n_CustomLevel.json\"").status, 200);
    // Open writes apply no owner rules, but the whole database still cannot be removed.
    EXPECT_EQ(send("DELETE", "/db/.json").status, 403);
    EXPECT_EQ(send("DELETE", "/db/SavedLevels.json").status, 403);

    open({{}, CloudWrites::signedIn, &verifier});
    EXPECT_EQ(send("POST", "/v0/b/A/o?name=n", "b's", as("b")).status, 200);
    EXPECT_EQ(send("POST", "/v0/b/A/o?name=n", "a's", as("a")).status, 403);
    EXPECT_EQ(send("PUT", "/db/SavedLevels/n.json", "\"mine\"", as("b")).status, 200);
    EXPECT_EQ(send("DELETE", "/db/SavedLevels/n.json", "", as("a")).status, 403);
    EXPECT_EQ(send("GET", "/v0/b/A/o/n?alt=media").body, "b's");
    EXPECT_EQ(send("GET", "/db/SavedLevels/n.json").body, "\"mine\"");
}

}  // namespace
