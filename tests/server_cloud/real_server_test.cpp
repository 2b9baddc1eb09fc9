// The cloud routes through the real plovik-server on an ephemeral loopback port.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/url_encoding.h"
#include "server/cloud/write_access.h"
#include "server/server.h"
#include "server/testing/http_client.h"
#include "tests/support/test_server.h"

namespace {

using nlohmann::json;
using server::cloud::CloudWrites;
using server::testing::HttpClient;

// Both flags come from one comparison: open leaves them false, signedIn sets them together,
// because a test that must sign in gets its token from the same server's /dev/token. Everything
// else keeps the ServerOptions defaults.
server::ServerOptions withCloudWrites(CloudWrites writes) {
    server::ServerOptions options;
    options.devIssuer = writes == CloudWrites::signedIn;
    options.cloudSignedInWrites = writes == CloudWrites::signedIn;
    return options;
}

// Walks one object and then one database entry through write, read, refused requests and delete.
// The steps share the server's state, so their order matters.
TEST(CloudRealServer, ObjectsAndDatabaseOverHttp) {
    testsupport::TestServer s(withCloudWrites(CloudWrites::open));
    ASSERT_TRUE(s.running());
    HttpClient http("127.0.0.1", s.server().port());
    // Encoded once, since the name goes into a query value for the upload and into the path for
    // reads and the delete.
    const std::string object = net::percentEncode("LevelsData/town_CustomLevel.json");

    const auto up = http.request("POST", "/v0/b/plovik-levels/o?name=" + object, "{\"a\":1}",
                                 {{"Content-Type", "Data/json"}});
    // Fatal, with the reply in the message, because the metadata parsed next supplies the download
    // token.
    ASSERT_EQ(up.status, 200) << up.body << up.error;
    const json meta = json::parse(up.body);
    EXPECT_EQ(meta["contentType"], "Data/json");
    // The size is a JSON string, not a number: {"a":1} is 7 bytes.
    EXPECT_EQ(meta["size"], "7");

    const auto media = http.request("GET", "/v0/b/plovik-levels/o/" + object + "?alt=media&token=" +
                                               meta["downloadTokens"].get<std::string>());
    EXPECT_EQ(media.status, 200);
    EXPECT_EQ(media.body, "{\"a\":1}");
    EXPECT_EQ(media.header("content-type"), "Data/json");
    EXPECT_EQ(http.request("GET", "/v0/b/plovik-levels/o/" + object + "?alt=media&token=nope").status, 403);
    // The name decodes to a/../b, and a parent-folder segment is refused.
    EXPECT_EQ(http.request("POST", "/v0/b/plovik-levels/o?name=a%2F..%2Fb", "x").status, 400);
    EXPECT_EQ(http.request("DELETE", "/v0/b/plovik-levels/o/" + object).status, 204);
    EXPECT_EQ(http.request("GET", "/v0/b/plovik-levels/o/" + object).status, 404);

    EXPECT_EQ(http.request("PUT", "/db/SavedLevels/town.json", "\"town_CustomLevel.json\"").status, 200);
    EXPECT_EQ(http.request("GET", "/db/SavedLevels.json").body, R"({"town":"town_CustomLevel.json"})");
    // A bare nope is not JSON; the accepted body above carries its own quotes.
    EXPECT_EQ(http.request("PUT", "/db/SavedLevels/x.json", "nope").status, 400);
    // Town is still stored here, so the 403 is for deleting the whole collection, while deleting
    // the single entry succeeds.
    EXPECT_EQ(http.request("DELETE", "/db/SavedLevels.json").status, 403);
    EXPECT_EQ(http.request("DELETE", "/db/SavedLevels/town.json").status, 200);
    // With its last child gone, the collection reads as JSON null rather than {}.
    EXPECT_EQ(http.request("GET", "/db/SavedLevels.json").body, "null");
}

TEST(CloudRealServer, SignedInWritesWithADevToken) {
    testsupport::TestServer s(withCloudWrites(CloudWrites::signedIn));
    ASSERT_TRUE(s.running());
    HttpClient http("127.0.0.1", s.server().port());
    // Both writes are sent first without a token and later repeated unchanged with one, so the
    // Authorization header alone turns 401 into 200.
    EXPECT_EQ(http.request("PUT", "/db/SavedLevels/town.json", "\"town_CustomLevel.json\"").status, 401);
    EXPECT_EQ(http.request("POST", "/v0/b/b/o?name=x", "bytes").status, 401);

    const auto tok = http.request("POST", "/dev/token", net::formEncode({{"name", "Ann"}, {"email", "ann@example.com"}}),
                                  {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(tok.status, 200) << tok.body;
    const std::string bearer = "Bearer " + json::parse(tok.body)["idToken"].get<std::string>();
    EXPECT_EQ(http.request("PUT", "/db/SavedLevels/town.json", "\"town_CustomLevel.json\"", {{"Authorization", bearer}})
                  .status,
              200);
    EXPECT_EQ(http.request("POST", "/v0/b/b/o?name=x", "bytes", {{"Authorization", bearer}}).status, 200);
    // Reads need no sign-in in this mode, and a media read may omit the download token, though a
    // wrong one gets 403 in the test above.
    EXPECT_EQ(http.request("GET", "/v0/b/b/o/x?alt=media").body, "bytes");
    EXPECT_EQ(http.request("GET", "/db/SavedLevels.json").body, R"({"town":"town_CustomLevel.json"})");
}

}  // namespace
