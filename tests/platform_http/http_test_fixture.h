#pragma once
// A client, its queue and log, and a loopback server, for the HTTP client tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

#include "platform/engine/http.h"
#include "tests/platform_http/loopback_server.h"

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

    // A fresh folder per test, removed afterwards.
    std::filesystem::path tempDir() {
        if (dir_.empty()) {
            std::random_device rd;
            dir_ = std::filesystem::temp_directory_path() /
                   ("plovik_http_" + std::to_string(rd()) + "_" + std::to_string(rd()));
            std::filesystem::create_directories(dir_);
        }
        return dir_;
    }

    void TearDown() override {
        client.reset();
        queue.drain();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path dir_;
};

}  // namespace test_http
