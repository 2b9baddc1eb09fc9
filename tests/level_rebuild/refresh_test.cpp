// A level that was never downloaded: the first load finds no local copy and rebuilds nothing while
// the storage manager fetches it; the next load rebuilds it. The object store here holds its reply
// half sent until the test opens a gate, so what each load reads does not depend on how fast the
// transfer thread is.
#include "tests/level_rebuild/rebuild_fixture.h"

#include "platform/cloud.h"
#include "tests/platform_http/loopback_server.h"

using namespace engine;
using namespace rebuild_test;

namespace {

class RefreshTest : public RebuildTest {
protected:
    void beforeScreen() override {
        store = std::make_unique<test_http::LoopbackServer>([this](const test_http::RecordedRequest& r) {
            if (r.target.find("LevelsData%2Fhill_CustomLevel.json") == std::string::npos)
                return test_http::ServerAction::reply(404, "Not Found", "{}");
            return test_http::ServerAction::partial(cloudCopy);
        });
        cloud = std::make_unique<platform::cloud::CloudStore>(
            platform::cloud::CloudConfig{"http://127.0.0.1:" + std::to_string(store->port()), "gs://bucket-a",
                                         "gs://bucket-b", "gs://bucket-c"},
            fx.engine->mainThread(), fx.log);
        services->cloud = cloud.get();
    }
    void TearDown() override {
        RebuildTest::TearDown();
        cloud.reset();
        store.reset();
    }

    std::string cloudCopy;  // what the store sends for "hill", set before the first load
    std::unique_ptr<test_http::LoopbackServer> store;
    std::unique_ptr<platform::cloud::CloudStore> cloud;
};

TEST_F(RefreshTest, TheFirstLoadFindsNothingAndTheLoadAfterTheRefreshRebuilds) {
    cloudCopy = LevelData::writeLevelDocument(levelOf({entry("House", {2, 0, 2}), entry("Ramp", {0, 0, 6}, {0, 45, 0})}));
    const auto local = *level::DataFolder(fx.dataDir).downloadedLevel("hill");
    ASSERT_FALSE(files::exists(local));

    EXPECT_FALSE(spawner().spawnLevel("hill"));
    EXPECT_TRUE(logged("JSON FILE OF SCENE : hill CANNOT BE FOUND"));
    store->openGate();
    settle();
    EXPECT_TRUE(deleteList().empty());
    ASSERT_TRUE(fx.runUntil([&] { return files::exists(local); }, 100));

    fx.capture.clear();
    EXPECT_TRUE(spawner().spawnLevel("hill"));
    settle();
    EXPECT_FALSE(logged("JSON FILE OF SCENE : hill CANNOT BE FOUND"));
    EXPECT_EQ(roots("House").size(), 1u);
    EXPECT_EQ(roots("Ramp").size(), 1u);
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"House", "Ramp"}));
    EXPECT_EQ(sceneNameField(), "hill");
}

TEST_F(RefreshTest, AReloadWhileTheRefreshRunsReadsTheCompleteOldCopy) {
    writeLevel("hill", levelOf({entry("Rock")}));
    cloudCopy = LevelData::writeLevelDocument(levelOf({entry("Tree"), entry("Fence")}));
    EXPECT_TRUE(spawner().spawnLevel("hill"));  // reads the old copy, starts the refresh
    EXPECT_TRUE(spawner().spawnLevel("hill"));  // the refresh is half way: the old copy again, whole
    store->openGate();
    settle();
    EXPECT_FALSE(logged("JSON FILE OF SCENE : hill CANNOT BE FOUND"));
    // Both loads read the whole old document; the second one's clearing came before any rock
    // existed, so both rebuilds stand (callers do not wait for a load).
    EXPECT_EQ(roots("Rock").size(), 2u);
    EXPECT_TRUE(roots("Tree").empty());
    EXPECT_TRUE(spawner().spawnLevel("hill"));  // the refresh has replaced the file by now
    settle();
    EXPECT_TRUE(roots("Rock").empty());
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Tree", "Fence"}));
}

}  // namespace
