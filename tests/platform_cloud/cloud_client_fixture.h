#pragma once
// A real plovik-server (cloud routes included) on an ephemeral loopback port, a fresh app data
// folder, and a CloudStore whose frame-loop thread is the test's thread: the test drains the queue.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/cloud.h"
#include "platform/engine/async.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace cloudclienttest {

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

class CloudClientTest : public ::testing::Test {
protected:
    // Subclasses may switch the server to signed-in writes before SetUp runs.
    bool signedInWrites_ = false;

    void SetUp() override {
        server::ServerOptions options;
        options.devIssuer = signedInWrites_;
        options.cloudSignedInWrites = signedInWrites_;
        server_.emplace(options);
        ASSERT_TRUE(server_->running());
        engine::Settings settings = engine::Settings::buildDefaults();
        settings.backendHost = server_->baseUrl();
        settings.cloudHost.clear();
        settings.bucketA = "gs://bucket-a";
        settings.bucketB = "gs://bucket-b";
        settings.bucketC = "gs://bucket-c/";
        store_ = std::make_unique<platform::cloud::CloudStore>(platform::cloud::CloudConfig::fromSettings(settings),
                                                               queue_, log_);
    }
    void TearDown() override {
        store_.reset();
        // A safety net: a passing run ends as soon as nothing is in flight.
        queue_.settle(std::chrono::seconds(30));
        EXPECT_EQ(queue_.inFlight(), 0);
    }

    // Runs the frame loop's side until op completes (bounded), then gives a copy of its result.
    template <class T>
    T await(const engine::AsyncOperation<T>& op) {
        EXPECT_TRUE(queue_.settle(std::chrono::seconds(10)));
        if (!op.isDone()) {
            ADD_FAILURE() << "operation did not complete";
            return T(base::Error{"operation did not complete"});
        }
        return op.result();
    }

    std::filesystem::path appFile(const std::string& rel) { return appDir_.path() / rel; }

    std::optional<testsupport::TestServer> server_;
    testsupport::TempDir appDir_{"cloudc"};
    engine::MainThreadQueue queue_;
    engine::Log log_{false};
    std::unique_ptr<platform::cloud::CloudStore> store_;
};

}  // namespace cloudclienttest
