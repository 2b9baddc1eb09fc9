// The real plovik binary, headless under the manual clock: a scene pack stored as "new2" of
// bucket B in its embedded backend's folder downloads from the default scene pack address when a
// person goes Modes, Scene packs, Start, and its first scene opens and plays.
#include <gtest/gtest.h>

#include "platform/engine/files.h"
#include "platform/engine/image.h"
#include "scenepacks/scene_pack.h"
#include "server/testing/http_client.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {

const std::string kTown =
    R"({"LevelName":"town","ObjectsInScene":{"objects":[{"name":"House","transform":{"position":{"x":0,"y":0,"z":6},)"
    R"("rotation":{"x":0,"y":30,"z":0},"localScale":{"x":1,"y":1,"z":1}}}]}})";

TEST(ScenePackScript, APackInTheEmbeddedBackendDownloadsAndItsFirstSceneOpens) {
    testsupport::TempDir temp("e2e-packs");
    const auto dir = temp.path();
    {
        // The embedded backend keeps its data beside the app's; a folder with a database is not
        // seeded, so the pack is the one object there.
        server::ServerOptions options;
        options.dataDir = dir / "data-backend";
        testsupport::TestServer backend(options);
        ASSERT_TRUE(backend.running());
        auto pack = scenepacks::writePack({{"town", "testplayer", kTown}});
        ASSERT_TRUE(pack);
        server::testing::HttpClient client("127.0.0.1", backend.server().port());
        const auto stored = client.request("POST", "/v0/b/plovik-levels/o?name=new2", *pack,
                                           {{"Content-Type", "application/octet-stream"}});
        ASSERT_EQ(stored.status, 200) << stored.body;
    }
    const std::string steps =
        "scroll ModesList -20\n"
        "tap ScenePacksModePlay\n"
        "wait 0.2\n"
        "tap ScenePackStart\n"
        "expect-log \"JSON FILE OF SCENE : town  FOUND\"\n"
        "wait 0.5\n"
        "screenshot " + (dir / "scene.png").string() + "\n";
    ASSERT_TRUE(engine::files::writeFileAtomic(dir / "steps.txt", steps));
    const std::string args = "--headless --manual-clock --screen Modes --data-dir " + (dir / "data").string() +
                             " --script " + (dir / "steps.txt").string();
    const testsupport::PlovikRun first = testsupport::runPlovik(args);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("levels/town_CustomLevel.json"), std::string::npos) << first.output;
    EXPECT_EQ(engine::files::readFile(dir / "data" / "DownloadedLevels" / "town_CustomLevel.json").valueOr(""), kTown);
    auto png = engine::files::readFile(dir / "scene.png");
    ASSERT_TRUE(png);
    EXPECT_TRUE(engine::decodePng(*png));

}

}  // namespace
