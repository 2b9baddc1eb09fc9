// The real plovik binary, headless under the manual clock, from an empty data folder: its embedded
// backend starts with the sample games, and an automation script browses, likes, shares and plays
// one of them. The backend's folder, read afterwards by a real plovik-server, holds the like and
// the play.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/engine/files.h"
#include "platform/engine/image.h"
#include "server/testing/http_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {

struct AppRun {
    int exitCode = -1;
    std::string output;
};

AppRun runApp(const std::string& args) {
    AppRun r;
    const std::string cmd = "env -u PLOVIK_BACKEND_HOST -u PLOVIK_CLOUD_HOST -u PLOVIK_LEVEL_FILE_HOST -u PLOVIK_STORE_LINK " +
                            std::string(PLOVIK_BINARY) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(CatalogueScript, FromAnEmptyDataFolderTheSampleGamesCanBeBrowsedLikedSharedAndPlayed) {
    auto manifest = engine::files::readFile(std::filesystem::path(PLOVIK_SEED_DIR) / "seed.json");
    ASSERT_TRUE(manifest);
    const auto first = nlohmann::json::parse(*manifest)["games"][0];
    const std::string game = first["name"];
    const int likes = first.value("likes", 0);
    const int plays = first.value("plays", 0);

    testsupport::TempDir temp("e2e");
    const auto dir = temp.path();
    const std::string message = "Download Plovik and play my game - " + game + " .You can download from " +
                                std::string(PLOVIK_STORE_LINK);
    // Fewer than 20 games: the loading screen leaves for the hub by its 90-second fallback.
    const std::string steps =
        "wait 91\n"
        "screenshot " + (dir / "hub.png").string() + "\n"
        "tap " + game + "\n"
        "wait 1.5\n"
        "screenshot " + (dir / "gameview.png").string() + "\n"
        "tap btnLikes\n"
        "wait 0.5\n"
        "tap ShareButton\n"
        "expect-log \"share intent: extra android.intent.extra.TEXT = " + message + "\"\n"
        "screenshot " + (dir / "toast.png").string() + "\n"
        "tap PlayButton\n"
        "wait 1\n"
        "screenshot " + (dir / "play.png").string() + "\n";
    ASSERT_TRUE(engine::files::writeFileAtomic(dir / "steps.txt", steps));
    const AppRun run = runApp("--headless --manual-clock --data-dir " + (dir / "data").string() + " --script " +
                           (dir / "steps.txt").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Saved Data to: "), std::string::npos);
    for (const char* shot : {"hub.png", "gameview.png", "toast.png", "play.png"}) {
        auto png = engine::files::readFile(dir / shot);
        ASSERT_TRUE(png) << shot;
        auto picture = engine::decodePng(*png);
        ASSERT_TRUE(picture) << shot;
        EXPECT_EQ(picture->width, 576);
    }

    // The embedded backend kept its data beside the app's: one like and one play more.
    server::ServerOptions options;
    options.dataDir = dir / "data-backend";
    testsupport::TestServer backend(options);
    ASSERT_TRUE(backend.running());
    server::testing::HttpClient client("127.0.0.1", backend.server().port());
    const auto likeReply = nlohmann::json::parse(client.request("GET", "/api/checklikespergame?gamename=" + game).body);
    EXPECT_EQ(likeReply["likes"], std::to_string(likes + 1));
    const auto playReply = nlohmann::json::parse(client.request("GET", "/api/checkscorepergame?gamename=" + game).body);
    EXPECT_EQ(playReply["played"], std::to_string(plays + 1));
}

}  // namespace
