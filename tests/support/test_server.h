#pragma once
// A real plovik-server, in-process, on an ephemeral loopback port with its data in a fresh
// temporary folder and its request log silenced. Stopped and removed when the owner goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/server.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class TestServer {
public:
    // options.dataDir and options.log are filled in unless given.
    explicit TestServer(server::ServerOptions options = {}) : dir_("server") {
        if (options.dataDir.empty()) options.dataDir = dir_.path();
        if (!options.log) options.log = [](std::string_view) {};
        auto started = server::Server::start(options);
        EXPECT_TRUE(started) << (started ? "" : started.error().message);
        if (started) server_ = std::move(started).value();
    }
    ~TestServer() {
        if (server_) server_->stop();
    }
    bool running() const { return server_ != nullptr; }
    server::Server& server() { return *server_; }
    std::string baseUrl() const { return server_ ? server_->baseUrl() : std::string(); }
    void stop() {
        if (server_) server_->stop();
    }

private:
    TempDir dir_;
    std::unique_ptr<server::Server> server_;
};

}  // namespace testsupport
