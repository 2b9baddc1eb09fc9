// The catalogue loaders against a backend that answers whatever it likes: a list of any length,
// downloads that hang, bodies that are not pictures, replies of any size. What the app fetches and
// keeps must not depend on the server's good manners.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "catalogue/components/loading_scene.h"
#include "catalogue/image_folder.h"
#include "content/screens/backend_probe.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/platform_http/loopback_server.h"
#include "tests/support/forged_png.h"

namespace {

using cattest::CatalogueFixture;
using test_http::LoopbackServer;
using test_http::RecordedRequest;
using test_http::ServerAction;

constexpr int kPastFallback = 95 * 60;

std::string listOfGames(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + std::string("{\"gamename\":\"h") + std::to_string(i) + "\",\"username\":\"u@x\"}";
    return out + "]";
}

int linesOf(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

int countWithPrefix(const std::vector<RecordedRequest>& requests, const std::string& prefix) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&prefix](const RecordedRequest& r) {
        return r.target.rfind(prefix, 0) == 0;
    }));
}

template <class Loader>
void openLoader(CatalogueFixture& fx) {
    fx.open([&fx](engine::Scene& s) {
        s.createObject("Loader").addComponent<Loader>(fx.http.get(), fx.api(), fx.images.get());
    });
}

const std::string& tinyPng() {
    static const std::string png = cattest::pngOf(4, 4, engine::Vec4(0.2f, 0.4f, 0.6f, 1));
    return png;
}

// "All games" takes the first entries of a list up to its bound (a setting), however long the list.
TEST(HostileBackend, AnyListLengthTakesAtMostTheBoundOfEntries) {
    struct Case {
        const char* name;
        int listed;
        const char* bound;  // PLOVIK_CATALOGUE_ENTRY_LIMIT; null: the build's default
        int taken;
    };
    const Case cases[] = {
        {"100,000 entries under the default bound", 100000, nullptr, 500},
        {"30 entries under a bound of 10", 30, "10", 10},
        {"5 entries under a bound of 10", 5, "10", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = listOfGames(c.listed);
        LoopbackServer server([&list](const RecordedRequest& rq) {
            if (rq.target == "/api/checkgames") return ServerAction::reply(200, "OK", list);
            if (rq.target.rfind("/images/", 0) == 0) return ServerAction::reply(200, "OK", tinyPng());
            return ServerAction::reply(404, "Not Found", "no");
        });
        CatalogueFixture fx;
        fx.useBackend(server.url(""));
        if (c.bound) fx.adjustSettings = [bound = std::string(c.bound)](engine::Settings& s) { s.catalogueEntryLimit = bound; };
        openLoader<LoadingScene2>(fx);
        ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
        EXPECT_EQ(linesOf(fx.readData("mygames.txt")), c.taken);
        const auto requests = server.requests();
        EXPECT_EQ(countWithPrefix(requests, "/images/"), c.taken);
        EXPECT_EQ(countWithPrefix(requests, "/levels/"), c.taken);
        EXPECT_EQ(fx.fileCount("images"), c.taken);
        EXPECT_TRUE(fx.capture.contains("totalimgs are" + std::to_string(c.taken)));
        if (c.listed > c.taken) {
            EXPECT_TRUE(fx.capture.contains("the game list holds " + std::to_string(c.listed) + " entries; the first " +
                                            std::to_string(c.taken) + " are taken"));
        }
    }
}

// Downloads that do not finish hold their slots: no more than a few are ever asked for at once.
TEST(HostileBackend, OnlyAFewDownloadsRunAtOnce) {
    const std::string list = listOfGames(40);
    LoopbackServer server([&list](const RecordedRequest& rq) {
        if (rq.target == "/api/checkgames") return ServerAction::reply(200, "OK", list);
        if (rq.target.rfind("/images/", 0) == 0) return ServerAction::partial(tinyPng());
        return ServerAction::partial("{\"InSceneObjects\":[]}");
    });
    CatalogueFixture fx;
    fx.useBackend(server.url(""));
    fx.settleBudget = std::chrono::milliseconds(50);  // the held replies never settle a frame
    openLoader<LoadingScene2>(fx);
    fx.frames(6);
    EXPECT_EQ(server.requests().size(), 1u + catalogue::kDownloadsAtOnce) << "the list, then the first few downloads";
    EXPECT_EQ(countWithPrefix(server.requests(), "/images/"), catalogue::kDownloadsAtOnce) << "thumbnails first";
    server.openGate();
    ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
    EXPECT_EQ(server.requests().size(), 81u);
    EXPECT_EQ(fx.fileCount("images"), 40);
    EXPECT_EQ(fx.fileCount("DownloadedLevels"), 40);
}

// A 200 reply replaces a stored thumbnail only when it is a picture within the thumbnail limits;
// otherwise the picture already there stays and the failure is logged as a failed write.
TEST(HostileBackend, AThumbnailReplacesTheStoredOneOnlyWhenItDecodesWithinTheLimits) {
    const std::string real = cattest::pngOf(64, 32, engine::Vec4(1, 0, 0, 1));
    std::string oversized = real;
    oversized.resize(cloud::kThumbnailReplyCap + 1, '\0');  // a good picture, padded past the reply cap
    struct Case {
        std::string game;
        std::string body;
        bool replaces;
    };
    const std::vector<Case> cases = {
        {"html", "<html>hello</html>", false},
        {"truncated", real.substr(0, real.size() / 2), false},
        {"huge", testsupport::withClaimedSize(real, 100000, 100000), false},
        {"wide", cattest::pngOf(4097, 2, engine::Vec4(0, 1, 0, 1)), false},
        {"oversized", oversized, false},
        {"empty", "", false},
        {"good", real, true},
    };
    LoopbackServer server([&cases](const RecordedRequest& rq) {
        std::string list = "[";
        for (const auto& c : cases) list += (list.size() > 1 ? "," : "") + std::string("{\"gamename\":\"") + c.game + "\",\"username\":\"u@x\"}";
        if (rq.target == "/api/checkgames") return ServerAction::reply(200, "OK", list + "]");
        for (const auto& c : cases)
            if (rq.target == "/images/" + c.game + ".png") return ServerAction::reply(200, "OK", c.body);
        return ServerAction::reply(404, "Not Found", "no");
    });
    CatalogueFixture fx;
    fx.useBackend(server.url(""));
    const std::string old = cattest::pngOf(8, 8, engine::Vec4(0, 0, 1, 1));
    for (const auto& c : cases) ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "images" / (c.game + ".png"), old));
    openLoader<LoadingScene>(fx);
    ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        const auto path = fx.dataDir / "images" / (c.game + ".png");
        EXPECT_TRUE(fx.readData("images/" + c.game + ".png") == (c.replaces ? c.body : old));
        EXPECT_EQ(fx.capture.contains("Saved Data to: " + catalogue::backslashed(path)), c.replaces);
    }
    for (const char* game : {"html", "truncated", "huge", "wide"})
        EXPECT_TRUE(fx.capture.contains(engine::LogLevel::Warning,
                                        "Failed To Save Data to: " +
                                            catalogue::backslashed(fx.dataDir / "images" / (std::string(game) + ".png"))))
            << game;
    EXPECT_TRUE(fx.capture.containsSubstring(std::string(engine::http_errors::kTooLarge)));
}

// The health check reads a few bytes at most: a server that answers it with a megabyte is not
// taken at its word.
TEST(HostileBackend, TheHealthCheckTakesOnlyASmallReply) {
    LoopbackServer server([](const RecordedRequest&) { return ServerAction::reply(200, "OK", std::string(1 << 20, 'k')); });
    CatalogueFixture fx;
    fx.useBackend(server.url(""));
    fx.open([&fx](engine::Scene& s) {
        auto& probe = s.createObject("Probe").addComponent<content::BackendProbe>();
        probe.http = fx.http.get();
        probe.backendHost = fx.backend;
    });
    auto& probe = *fx.scene().find("Probe")->getComponent<content::BackendProbe>();
    ASSERT_TRUE(fx.runUntil([&probe] { return probe.finished; }, 60));
    EXPECT_FALSE(fx.capture.containsSubstring("backend reachable at"));
    EXPECT_TRUE(fx.capture.containsSubstring("backend check failed: " + std::string(engine::http_errors::kTooLarge)));
}

}  // namespace
