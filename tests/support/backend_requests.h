#pragma once
// Requests to a test backend through the app's HTTP client, each run to its end on the fixture's
// frame loop. Frame-loop thread only; the client and the fixture's engine must be alive.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "net/url_encoding.h"
#include "platform/engine/http.h"
#include "tests/support/engine_fixture.h"

namespace testsupport {

// The reply, or an empty one (with a test failure) when it does not come within the frames.
inline engine::HttpResponse sendAndWait(EngineFixture& fx, engine::HttpClient& http, engine::HttpRequest r) {
    auto op = http.start(std::move(r));
    EXPECT_TRUE(fx.runUntil([&] { return op.isDone(); }));
    return op.isDone() ? op.result() : engine::HttpResponse{};
}

// Publishes a game as ada@example.com the way the app does (a dev-issuer token, the thumbnail,
// then /api/addgame); png "" leaves the thumbnail out. The backend runs with its dev issuer.
inline void publishGame(EngineFixture& fx, engine::HttpClient& http, const std::string& baseUrl,
                        const std::string& game, const std::string& png) {
    const auto minted = sendAndWait(fx, http, engine::HttpRequest::postForm(baseUrl + "/dev/token", {{"email", "ada@example.com"}}));
    const std::string bearer = "Bearer " + nlohmann::json::parse(minted.body)["idToken"].get<std::string>();
    if (!png.empty()) {
        auto up = engine::HttpRequest::postMultipart(baseUrl + "/uploadimage.php",
                                                     {engine::HttpRequest::filePart("file", png, game + ".png", "image/png")});
        ASSERT_EQ(sendAndWait(fx, http, std::move(up.header("Authorization", bearer))).status, 200);
    }
    auto add = engine::HttpRequest::postEmpty(baseUrl + "/api/addgame?username=ada%40example.com&gamename=" +
                                             net::percentEncode(game));
    ASSERT_EQ(sendAndWait(fx, http, std::move(add.header("Authorization", bearer))).status, 200);
}

}  // namespace testsupport
