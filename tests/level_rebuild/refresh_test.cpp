// A level that was never downloaded, against a real plovik-server: the first load finds no local
// copy and rebuilds nothing while the storage manager fetches it; the next load rebuilds it.
#include "tests/level_rebuild/rebuild_fixture.h"

#include "platform/cloud.h"
#include "tests/support/test_server.h"

using namespace engine;
using namespace rebuild_test;

namespace {

class RefreshTest : public RebuildTest {
protected:
    void beforeScreen() override {
        srv = std::make_unique<testsupport::TestServer>();
        ASSERT_TRUE(srv->running());
        cloud = std::make_unique<platform::cloud::CloudStore>(
            platform::cloud::CloudConfig{srv->baseUrl(), "gs://bucket-a", "gs://bucket-b", "gs://bucket-c"},
            fx.engine->mainThread(), fx.log);
        services->cloud = cloud.get();
    }
    void TearDown() override {
        RebuildTest::TearDown();
        cloud.reset();
        srv.reset();
    }
    void upload(const std::string& name, const LevelData::CustomLevel& l) {
        const auto source = fx.dataDir / "upload-source.json";
        ASSERT_TRUE(files::writeFileAtomic(source, LevelData::writeLevelDocument(l)));
        auto op = cloud->rootA().child("LevelsData/" + name + "_CustomLevel.json").uploadFile(source, "application/json");
        ASSERT_TRUE(fx.runUntil([&] { return op.isDone(); }, 100));
        ASSERT_TRUE(op.result().ok) << op.result().error;
    }

    std::unique_ptr<testsupport::TestServer> srv;
    std::unique_ptr<platform::cloud::CloudStore> cloud;
};

TEST_F(RefreshTest, TheFirstLoadFindsNothingAndTheLoadAfterTheRefreshRebuilds) {
    upload("hill", levelOf({entry("House", {2, 0, 2}), entry("Ramp", {0, 0, 6}, {0, 45, 0})}));
    const auto local = *level::DataFolder(fx.dataDir).downloadedLevel("hill");
    ASSERT_FALSE(files::exists(local));

    spawner().spawnLevel("hill");
    EXPECT_TRUE(logged("JSON FILE OF SCENE : hill CANNOT BE FOUND"));
    settle();
    EXPECT_TRUE(deleteList().empty());
    ASSERT_TRUE(fx.runUntil([&] { return files::exists(local); }, 100));

    fx.capture.clear();
    spawner().spawnLevel("hill");
    settle();
    EXPECT_FALSE(logged("JSON FILE OF SCENE : hill CANNOT BE FOUND"));
    EXPECT_EQ(roots("House").size(), 1u);
    EXPECT_EQ(roots("Ramp").size(), 1u);
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"House", "Ramp"}));
    EXPECT_EQ(sceneNameField(), "hill");
}

TEST_F(RefreshTest, AReloadWhileTheRefreshRunsReadsTheCompleteOldCopy) {
    writeLevel("hill", levelOf({entry("Rock")}));
    upload("hill", levelOf({entry("Tree"), entry("Fence")}));
    spawner().spawnLevel("hill");  // reads the old copy, starts the refresh
    spawner().spawnLevel("hill");  // the refresh is still running: the old copy again, whole
    settle();
    EXPECT_FALSE(logged("JSON FILE OF SCENE : hill CANNOT BE FOUND"));
    // Both loads read the whole old document; the second one's clearing came before any rock
    // existed, so both rebuilds stand (callers do not wait for a load).
    EXPECT_EQ(roots("Rock").size(), 2u);
    EXPECT_TRUE(roots("Tree").empty());
    spawner().spawnLevel("hill");  // the refresh has replaced the file by now
    settle();
    EXPECT_TRUE(roots("Rock").empty());
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Tree", "Fence"}));
}

}  // namespace
