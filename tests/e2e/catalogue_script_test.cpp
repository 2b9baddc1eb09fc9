// The real plovik binary, headless under the manual clock, from an empty data folder: its embedded
// backend starts with the sample games, and an automation script browses, likes, shares and plays
// one of them. The backend's folder, read afterwards by a real plovik-server, holds the like and
// the play.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/files.h"
#include "platform/engine/image.h"
#include "server/testing/http_client.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {

TEST(CatalogueScript, FromAnEmptyDataFolderTheSampleGamesCanBeBrowsedLikedSharedAndPlayed) {
    auto manifest = engine::files::readFile(std::filesystem::path(PLOVIK_SEED_DIR) / "seed.json");
    ASSERT_TRUE(manifest);
    const auto games = nlohmann::json::parse(*manifest)["games"];

    testsupport::TempDir temp("e2e");
    const auto dir = temp.path();
    // The loading screen leaves for the hub once the sample games' thumbnails are stored. The
    // tiles come in the folder's listing order, so the script taps the first place of the grid (a
    // press and release there, as a finger would) and the backend tells which game it was.
    const std::string steps =
        "expect-log \"totalimgs are20\"\n"
        "wait 1\n"
        "screenshot " + (dir / "hub.png").string() + "\n"
        "drag 148,372 148,372 0.1\n"
        "wait 1.5\n"
        "screenshot " + (dir / "gameview.png").string() + "\n"
        "tap btnLikes\n"
        "wait 0.5\n"
        "tap ShareButton\n"
        "wait 0.1\n"
        "screenshot " + (dir / "toast.png").string() + "\n"
        "tap PlayButton\n"
        "wait 1\n"
        "screenshot " + (dir / "play.png").string() + "\n";
    ASSERT_TRUE(engine::files::writeFileAtomic(dir / "steps.txt", steps));
    const testsupport::PlovikRun run =
        testsupport::runPlovik("--headless --manual-clock --data-dir " + (dir / "data").string() +
                               " --script " + (dir / "steps.txt").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Saved Data to: "), std::string::npos);
    for (const char* shot : {"hub.png", "gameview.png", "toast.png", "play.png"}) {
        auto png = engine::files::readFile(dir / shot);
        ASSERT_TRUE(png) << shot;
        auto picture = engine::decodePng(*png);
        ASSERT_TRUE(picture) << shot;
        EXPECT_EQ(picture->width, 576);
    }

    // The embedded backend kept its data beside the app's: one game got one like and one play
    // more, and the share was that game's, word for word.
    server::ServerOptions options;
    options.dataDir = dir / "data-backend";
    testsupport::TestServer backend(options);
    ASSERT_TRUE(backend.running());
    server::testing::HttpClient client("127.0.0.1", backend.server().port());
    int changed = 0;
    for (const auto& g : games) {
        const std::string game = g["name"];
        const auto likes = nlohmann::json::parse(client.request("GET", "/api/checklikespergame?gamename=" + game).body);
        const auto plays = nlohmann::json::parse(client.request("GET", "/api/checkscorepergame?gamename=" + game).body);
        if (likes["likes"] == std::to_string(g.value("likes", 0))) {
            EXPECT_EQ(plays["played"], std::to_string(g.value("plays", 0))) << game;
            continue;
        }
        ++changed;
        EXPECT_EQ(likes["likes"], std::to_string(g.value("likes", 0) + 1)) << game;
        EXPECT_EQ(plays["played"], std::to_string(g.value("plays", 0) + 1)) << game;
        const std::string message = "Download Plovik and play my game - " + game + " .You can download from " +
                                    std::string(PLOVIK_STORE_LINK);
        EXPECT_NE(run.output.find("share intent: extra android.intent.extra.TEXT = " + message + "\n"),
                  std::string::npos)
            << run.output;
    }
    EXPECT_EQ(changed, 1);
}

}  // namespace
