// The cloud client against a store that answers with more than any reply of its kind can hold:
// each kind of reply has its own cap, and a reply past it is a failure whose bytes are not used.
#include <gtest/gtest.h>

#include "platform/cloud.h"
#include "platform/cloud/cloud_replies.h"
#include "platform/engine/async.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "tests/platform_http/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace {

using test_http::LoopbackServer;
using test_http::RecordedRequest;
using test_http::ServerAction;

TEST(HostileStore, EveryKindOfReplyHasItsOwnCap) {
    // A JSON string just past the database cap, metadata just past its cap, an object past its own.
    const std::string bigValue = "\"" + std::string(platform::cloud::kDatabaseReplyCap, 'k') + "\"";
    const std::string bigMetadata =
        R"({"name":"x","bucket":"b","size":"1","contentType":"text/plain","pad":")" +
        std::string(platform::cloud::kMetadataReplyCap, 'p') + "\"}";
    const std::string bigObject(platform::cloud::kObjectReplyCap + 1, 'o');
    LoopbackServer server([&](const RecordedRequest& rq) {
        if (rq.target.rfind("/db/", 0) == 0) return ServerAction::reply(200, "OK", bigValue);
        if (rq.target.find("alt=media") != std::string::npos) return ServerAction::reply(200, "OK", bigObject);
        return ServerAction::reply(200, "OK", bigMetadata);
    });
    engine::MainThreadQueue queue;
    engine::Log log{false};
    testsupport::TempDir dir("hostile-store");
    engine::Settings settings = engine::Settings::buildDefaults();
    settings.backendHost = server.url("");
    settings.cloudHost.clear();
    settings.bucketA = "gs://bucket-a";
    platform::cloud::CloudStore store(platform::cloud::CloudConfig::fromSettings(settings), queue, log);

    const auto read = store.database().child("SavedLevels").getValueOnce();
    const auto meta = store.rootA().child("images/x.png").metadata();
    const auto down = store.rootA().child("images/x.png").downloadToFile(dir.path() / "x.png");
    ASSERT_TRUE(queue.settle(std::chrono::seconds(30)));
    ASSERT_TRUE(read.isDone() && meta.isDone() && down.isDone());
    EXPECT_FALSE(read.result().ok()) << "a database reply past its cap";
    EXPECT_FALSE(meta.result().ok()) << "a metadata reply past its cap";
    EXPECT_FALSE(down.result().ok()) << "an object past the store's largest";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
}

}  // namespace
