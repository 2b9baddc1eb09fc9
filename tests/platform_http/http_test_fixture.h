#pragma once
// A client, its queue and log, and a loopback server, for the HTTP client tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/engine/http.h"
#include "tests/platform_http/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace test_http {

class HttpFixture : public ::testing::Test {
protected:
    engine::MainThreadQueue queue;
    engine::Log log{false};
    std::unique_ptr<engine::HttpClient> client = std::make_unique<engine::HttpClient>(queue, log);

    // Starts the request and drains the queue until it has completed (bounded).
    engine::HttpResponse run(engine::HttpRequest request) {
        auto op = client->start(std::move(request));
        EXPECT_TRUE(queue.settle(std::chrono::seconds(10)));
        EXPECT_TRUE(op.isDone());
        if (!op.isDone()) return {};
        return op.result();
    }

    // A fresh folder per test, made on first use and removed with the fixture.
    std::filesystem::path tempDir() {
        if (!dir_) dir_.emplace("http");
        return dir_->path();
    }

    void TearDown() override {
        client.reset();
        queue.drain();
    }

private:
    std::optional<testsupport::TempDir> dir_;
};

}  // namespace test_http
