/*
 * Checks the requests that cloud::BackendApi builds without sending any of them, so no server or
 * engine is needed. Each builder returns a plain HttpRequest whose address, body and headers are
 * compared with literal expectations. A table covers most builders without a token, and separate
 * tests take the multipart image upload and the bearer header. The last test feeds addresses from
 * the same builders to logLabel, so a change in encoding shows up there as well.
 */
#include "cloud/backend_api.h"

#include <gtest/gtest.h>

namespace {

using engine::HttpMethod;
using engine::HttpRequest;
using Kind = engine::HttpRequest::BodyKind;

// Returns the first header with exactly this spelling. An empty optional means the header is
// absent, which differs from a header with an empty value.
std::optional<std::string> headerOf(const HttpRequest& rq, const std::string& name) {
    for (const auto& [n, v] : rq.headers)
        if (n == name) return v;
    return std::nullopt;
}

TEST(BackendRequests, RequestTable) {
    // The base ends in two slashes while every expected address has one, so the trailing slashes
    // must be dropped before a path is joined on.
    const cloud::BackendApi api("https://backend.test//");
    struct Case {
        const char* row;
        HttpRequest rq;
        HttpMethod method;
        std::string url;
        Kind kind;
        std::string body;
        std::string contentType;
    };
    // Arguments are percent-encoded so that they stay one value: "t&wn" becomes t%26wn and cannot
    // start a new parameter, and a space becomes %20, not a plus. addScore and addLikes send the
    // name as username with a fixed score of 1. In row 8 the JSON is encoded inside a form body,
    // while row 10 names a file and leaves the body empty.
    const Case cases[] = {
        {"1", api.checkGames(), HttpMethod::Get, "https://backend.test/api/checkgames", Kind::None, "", ""},
        {"2", api.checkGames2("a+b@c.d"), HttpMethod::Get, "https://backend.test/api/checkgames2?username=a%2Bb%40c.d",
         Kind::None, "", ""},
        {"3", api.checkScorePerGame("a/b"), HttpMethod::Get,
         "https://backend.test/api/checkscorepergame?gamename=a%2Fb", Kind::None, "", ""},
        {"4", api.checkLikesPerGame("x&y=z#"), HttpMethod::Get,
         "https://backend.test/api/checklikespergame?gamename=x%26y%3Dz%23", Kind::None, "", ""},
        {"5", api.addGame("e@x.org", "my town", ""), HttpMethod::Post,
         "https://backend.test/api/addgame?username=e%40x.org&gamename=my%20town", Kind::None, "", ""},
        {"6", api.addScore("town"), HttpMethod::Post, "https://backend.test/api/addscore?username=town&score=1",
         Kind::None, "", ""},
        {"7", api.addLikes("t&wn"), HttpMethod::Post, "https://backend.test/api/addlikes?username=t%26wn&score=1",
         Kind::None, "", ""},
        {"8", api.uploadLevel("town", "{\"InSceneObjects\":[]}", ""), HttpMethod::Post,
         "https://backend.test/upload.php", Kind::Bytes,
         "name=town_CustomLevel&data=%7B%22InSceneObjects%22%3A%5B%5D%7D", "application/x-www-form-urlencoded"},
        {"10", api.uploadFileRaw("/data/upload.bin", ""), HttpMethod::Post, "https://backend.test/uploadfile.php",
         Kind::File, "", "application/octet-stream"},
        {"11", api.thumbnail("town"), HttpMethod::Get, "https://backend.test/images/town.png", Kind::None, "", ""},
        {"11 encoded", api.thumbnail("a b"), HttpMethod::Get, "https://backend.test/images/a%20b.png", Kind::None, "",
         ""},
        {"12", api.levelDocument("town"), HttpMethod::Get, "https://backend.test/levels/town_CustomLevel.txt",
         Kind::None, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rq.method, c.method) << c.row;
        EXPECT_EQ(c.rq.url, c.url) << c.row;
        EXPECT_EQ(c.rq.bodyKind, c.kind) << c.row;
        EXPECT_EQ(c.rq.body, c.body) << c.row;
        EXPECT_EQ(c.rq.contentType, c.contentType) << c.row;
        // An empty token must add no header at all, not a "Bearer" with nothing after it.
        EXPECT_FALSE(headerOf(c.rq, "Authorization")) << c.row << ": no token given";
    }
}

TEST(BackendRequests, ImageUploadIsFrameCountThenPngFilePart) {
    const cloud::BackendApi api("http://127.0.0.1:8080");
    // The length of 5 is given because the data ends in a zero byte, which a plain C string would
    // lose. The last check below uses the same five bytes.
    const auto rq = api.uploadImage("town", 4711, std::string("\x89PNG\0", 5), "");
    EXPECT_EQ(rq.url, "http://127.0.0.1:8080/uploadimage.php");
    EXPECT_EQ(rq.bodyKind, Kind::Multipart);
    // Stops the test here if the count is wrong, since the lines below index both parts.
    ASSERT_EQ(rq.parts.size(), 2u);
    EXPECT_EQ(rq.parts[0].name, "frameCount");
    EXPECT_EQ(rq.parts[0].value, "4711");
    // The frame count travels as an ordinary text field, and only the second part is marked as a
    // file.
    EXPECT_FALSE(rq.parts[0].isFile);
    EXPECT_EQ(rq.parts[1].name, "file");
    EXPECT_TRUE(rq.parts[1].isFile);
    EXPECT_EQ(rq.parts[1].fileName, "town.png");
    EXPECT_EQ(rq.parts[1].contentType, "image/png");
    EXPECT_EQ(rq.parts[1].value, std::string("\x89PNG\0", 5));
}

TEST(BackendRequests, PublishingRequestsCarryTheBearerTokenWhenGiven) {
    const cloud::BackendApi api("http://h");
    // Every builder here takes the token as its last argument. The four in the loop further down
    // have no such argument, so they can never carry the header.
    const HttpRequest withToken[] = {
        api.addGame("e", "s", "tok"),
        api.uploadLevel("s", "{}", "tok"),
        api.uploadImage("s", 1, "png", "tok"),
        api.uploadFileRaw("f", "tok"),
        api.uploadFileForm({HttpRequest::textPart("action", "level upload")}, "tok"),
    };
    for (const auto& rq : withToken) EXPECT_EQ(headerOf(rq, "Authorization"), "Bearer tok") << rq.url;
    for (const auto& rq : {api.checkGames(), api.addScore("s"), api.addLikes("s"), api.thumbnail("s")})
        EXPECT_FALSE(headerOf(rq, "Authorization")) << rq.url;
}

TEST(LogLabel, LastPieceOfTheAddress) {
    const cloud::BackendApi api("https://backend.test");
    // The label is the text after the last slash, query included. The slash in "a/b" is already
    // %2F, so it doesn't cut the label down to "b".
    EXPECT_EQ(cloud::logLabel(api.checkScorePerGame("a/b").url), "checkscorepergame?gamename=a%2Fb");
    EXPECT_EQ(cloud::logLabel(api.checkGames().url), "checkgames");
    EXPECT_EQ(cloud::logLabel(api.checkGames2("e@x").url), "checkgames2?username=e%40x");
    EXPECT_EQ(cloud::logLabel("no-slash"), "no-slash");
    // Nothing follows the last slash, so the label is empty; an address without a slash is kept
    // whole.
    EXPECT_EQ(cloud::logLabel("http://h/trailing/"), "");
}

}  // namespace
