// Addresses and reply reading of the cloud client (pure functions).
#include <gtest/gtest.h>

#include "platform/cloud/cloud_replies.h"
#include "platform/cloud/cloud_urls.h"

namespace {

using namespace platform::cloud;

// Checks which bucket addresses bucketFromAddress accepts; std::nullopt in the table means the
// address must be refused.
TEST(CloudUrls, BucketAddresses) {
    struct Case {
        std::string address;
        std::optional<std::string> bucket;
    };
    const std::vector<Case> cases = {{"gs://plovik-levels", "plovik-levels"},
                                     {"gs://plovik-levels/", "plovik-levels"},
                                     {"gs://a.appspot.com", "a.appspot.com"},
                                     {"plovik-levels", std::nullopt},
                                     {"gs://", std::nullopt},
                                     {"gs:///", std::nullopt},
                                     {"gs://a/b", std::nullopt},
                                     {"http://a", std::nullopt},
                                     {"GS://a", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(bucketFromAddress(c.address), c.bucket) << c.address;
}

// A slash inside an object name becomes %2F, so the whole name stays one path segment or one query
// value and is not read as further segments of the route.
TEST(CloudUrls, EndpointsEncodeNamesAndKeys) {
    const std::string base = "http://127.0.0.1:8080";
    EXPECT_EQ(uploadUrl(base, "b", "LevelsData/town_CustomLevel.json"),
              "http://127.0.0.1:8080/v0/b/b/o?name=LevelsData%2Ftown_CustomLevel.json");
    // A space must become %20 and a literal plus %2B: left as it is, a plus can be read back as a
    // space by a form-style decoder.
    EXPECT_EQ(objectUrl(base, "b", "images/a b+c.png"), "http://127.0.0.1:8080/v0/b/b/o/images%2Fa%20b%2Bc.png");
    EXPECT_EQ(mediaUrl(base, "b", "new2"), "http://127.0.0.1:8080/v0/b/b/o/new2?alt=media");
    EXPECT_EQ(mediaUrl(base, "b", "new2", "0b1c2d3e-0000-4000-8000-00000000abcd"),
              "http://127.0.0.1:8080/v0/b/b/o/new2?alt=media&token=0b1c2d3e-0000-4000-8000-00000000abcd");
    // An empty path addresses the root of the database, which leaves nothing between the last
    // slash and .json.
    EXPECT_EQ(databaseUrl(base, {}), "http://127.0.0.1:8080/db/.json");
    // Path elements are encoded one by one and then joined with slashes, so the ampersand in my
    // town&x cannot start a query.
    EXPECT_EQ(databaseUrl(base, {"SavedLevels", "my town&x"}), "http://127.0.0.1:8080/db/SavedLevels/my%20town%26x.json");
    // Empty pieces are dropped: /a//b/ gives a and b, with no empty key for the leading, doubled
    // or trailing slash.
    EXPECT_EQ(splitPath("/a//b/"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(joinPath({"LevelsData", "x.json"}), "LevelsData/x.json");
}

TEST(CloudReplies, MetadataSizeAsStringOrNumberAndMalformedReplies) {
    const auto fromString = parseMetadata(R"({"name":"a","bucket":"b","size":"12","md5Hash":"h","contentType":"Data/json"})");
    ASSERT_TRUE(fromString);
    EXPECT_EQ(fromString->size, 12u);
    EXPECT_EQ(fromString->contentType, "Data/json");
    const auto fromNumber = parseMetadata(R"({"name":"a","size":12})");
    ASSERT_TRUE(fromNumber);
    EXPECT_EQ(fromNumber->size, 12u);
    // The name is required, and a size must be digits to its end: 12x and -1 fail the whole reply
    // instead of being cut to a number. Empty text, a wrong root type and truncated JSON fail too.
    for (const std::string bad : {"", "[]", "null", R"({"size":"1"})", R"({"name":"a","size":"12x"})",
                                  R"({"name":"a","size":"-1"})", "{\"name\":"})
        EXPECT_FALSE(parseMetadata(bad)) << bad;
}

// The keys arrive as town, alps, beach; a parser that stored them in a sorted map would put alps
// first and fail here.
TEST(CloudReplies, SnapshotsKeepTheDeliveredOrder) {
    const auto s = parseSnapshot("SavedLevels", R"({"town":"t.json","alps":"a.json","beach":{"x":1}})");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->exists);
    EXPECT_EQ(s->childKeys(), (std::vector<std::string>{"town", "alps", "beach"}));
    EXPECT_EQ(s->children[0].stringValue(), "t.json");
    // A child that is an object keeps its JSON text and has no string value, so callers must test
    // stringValue before using it.
    EXPECT_EQ(s->children[2].valueJson, R"({"x":1})");
    EXPECT_FALSE(s->children[2].stringValue());
    // The literal null is a valid reply that says nothing is stored: parsing succeeds and exists
    // is false. Text that is not JSON gives no snapshot at all.
    const auto none = parseSnapshot("k", "null");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->exists);
    EXPECT_TRUE(none->children.empty());
    const auto array = parseSnapshot("k", "[\"a\",\"b\"]");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->childKeys(), (std::vector<std::string>{"0", "1"}));
    EXPECT_FALSE(parseSnapshot("k", "not json"));
    // The brackets are balanced, so this is well-formed JSON; its depth of 100 alone gets it
    // refused.
    EXPECT_FALSE(parseSnapshot("k", std::string(100, '[') + std::string(100, ']')));  // too deep
    EXPECT_EQ(jsonString("a\"b"), "\"a\\\"b\"");
}

}  // namespace
