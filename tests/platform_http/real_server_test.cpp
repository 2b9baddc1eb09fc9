// The publish flow and the catalogue reads against a real plovik-server on a loopback port, sent
// with the app's client, built by the backend request builders and read by the reply readers.
#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "cloud/backend_api.h"
#include "cloud/backend_replies.h"
#include "platform/engine/files.h"
#include "tests/platform_http/http_test_fixture.h"
#include "tests/support/test_server.h"

namespace test_http {
namespace {

using engine::HttpOutcome;
using engine::HttpRequest;

class ClientAgainstBackend : public HttpFixture {
protected:
    void SetUp() override {
        server::ServerOptions options;
        options.devIssuer = true;
        options.threads = 2;
        backend.emplace(options);
        ASSERT_TRUE(backend->running());
        api = std::make_unique<cloud::BackendApi>(backend->baseUrl());
    }

    void TearDown() override {
        client.reset();   // its kept-alive connections close first, so the stop has nothing to wait for
        backend.reset();
        HttpFixture::TearDown();
    }

    std::string devToken(const std::string& email) {
        const auto r = run(HttpRequest::postForm(backend->baseUrl() + "/dev/token", {{"email", email}}));
        EXPECT_EQ(r.outcome, HttpOutcome::Success) << r.error << " " << r.text();
        const auto doc = nlohmann::json::parse(r.text(), nullptr, false);
        if (!doc.is_object() || !doc.contains("idToken")) return "";
        return doc["idToken"].get<std::string>();
    }

    std::optional<testsupport::TestServer> backend;
    std::unique_ptr<cloud::BackendApi> api;
};

constexpr const char* kEmail = "maker@example.com";
constexpr const char* kScene = "town";
const std::string kPng("\x89PNG\r\n\x1a\n" "fake pixels\0\xff", 21);
const std::string kDocument = R"({"InSceneObjects":[{"name":"House"}]})";

TEST_F(ClientAgainstBackend, PublishThenBrowseThroughTheClient) {
    const std::string token = devToken(kEmail);
    ASSERT_FALSE(token.empty());
    engine::LogCapture capture(log);

    // Publish chain: rows 9, 8, 5, each started by the previous one's success.
    ASSERT_TRUE(cloud::readUploadPost(run(api->uploadImage(kScene, 42, kPng, token)), log));
    ASSERT_TRUE(cloud::readUploadPost(run(api->uploadLevel(kScene, kDocument, token)), log));
    ASSERT_TRUE(cloud::readFormPost(run(api->addGame(kEmail, kScene, token)), log));
    EXPECT_EQ(capture.count("Uploaded"), 2u);
    EXPECT_TRUE(capture.contains("Form upload complete!"));

    // Rows 1 and 2 list the game for its publisher.
    for (const auto& rq : {api->checkGames(), api->checkGames2(kEmail)}) {
        const auto games = cloud::readGameList(rq.url, run(rq), log);
        ASSERT_TRUE(games) << rq.url;
        ASSERT_EQ(games->size(), 1u) << rq.url;
        EXPECT_EQ((*games)[0].gamename, kScene);
        EXPECT_EQ((*games)[0].username, kEmail);
    }
    const auto other = api->checkGames2("someone@else.org");
    EXPECT_EQ(cloud::readGameList(other.url, run(other), log).value_or(std::vector<cloud::GameList>{1}).size(), 0u);

    // Rows 11 and 12: the files, the thumbnail straight into the data folder.
    auto thumb = api->thumbnail(kScene);
    const auto stored = tempDir() / "app" / "images" / "town.png";
    thumb.downloadTo = stored;
    EXPECT_TRUE(cloud::readThumbnail(run(thumb), log));
    EXPECT_EQ(engine::files::readFile(stored).value(), kPng);
    EXPECT_EQ(cloud::readLevelDocument(run(api->levelDocument(kScene)), log), kDocument);

    // Rows 3, 4, 6, 7: counts start at 0 and follow plays and likes.
    const auto score = api->checkScorePerGame(kScene);
    const auto likes = api->checkLikesPerGame(kScene);
    EXPECT_EQ(cloud::readPlayCount(score.url, run(score), log), "0");
    ASSERT_TRUE(cloud::readFormPost(run(api->addScore(kScene)), log));
    ASSERT_TRUE(cloud::readFormPost(run(api->addScore(kScene)), log));
    ASSERT_TRUE(cloud::readFormPost(run(api->addLikes(kScene)), log));
    EXPECT_EQ(cloud::readPlayCount(score.url, run(score), log), "2");
    EXPECT_EQ(cloud::readLikeCount(likes.url, run(likes), log), "1");
    EXPECT_EQ(cloud::readLikeLabelCount(likes.url, run(likes), log), "1");

    for (const auto& line : capture.lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
}

TEST_F(ClientAgainstBackend, PublishingWithoutTokenIsAnHttpError) {
    engine::LogCapture capture(log);
    const auto r = run(api->addGame(kEmail, kScene, ""));
    EXPECT_EQ(r.outcome, HttpOutcome::HttpError);
    EXPECT_EQ(r.status, 401);
    EXPECT_FALSE(cloud::readFormPost(r, log));
    EXPECT_TRUE(capture.contains(engine::LogLevel::Error, "HTTP/1.1 401 Unauthorized"));
    // The uploads stop the chain on a refusal too, so no game is announced without its files.
    EXPECT_FALSE(cloud::readUploadPost(run(api->uploadImage(kScene, 1, kPng, "")), log));
}

TEST_F(ClientAgainstBackend, MissingGameFilesAreHttpErrorsAndKeepLocalFiles) {
    const auto stored = tempDir() / "app" / "images" / "gone.png";
    ASSERT_TRUE(engine::files::writeFileAtomic(stored, "old"));
    auto thumb = api->thumbnail("gone");
    thumb.downloadTo = stored;
    engine::LogCapture capture(log);
    EXPECT_FALSE(cloud::readThumbnail(run(thumb), log));
    EXPECT_TRUE(capture.contains("Error: HTTP/1.1 404 Not Found"));
    EXPECT_EQ(engine::files::readFile(stored).value(), "old");
    EXPECT_FALSE(cloud::readLevelDocument(run(api->levelDocument("gone")), log));
}

}  // namespace
}  // namespace test_http
