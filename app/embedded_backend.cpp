#include "app/embedded_backend.h"

#include "server/server.h"

namespace app {

std::filesystem::path EmbeddedBackend::dataDirFor(const std::filesystem::path& appDataDir) {
    std::filesystem::path p = appDataDir;
    if (!p.has_filename()) p = p.parent_path();  // "dir/" names the same folder as "dir"
    return p.parent_path() / (p.filename().string() + "-backend");
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::start(const std::filesystem::path& appDataDir,
                                                        std::string& error) {
    server::ServerOptions opts;
    opts.listenAddress = "127.0.0.1";
    opts.port = 0;
    opts.dataDir = dataDirFor(appDataDir);
    opts.devIssuer = true;
    opts.log = [](std::string_view) {};  // the embedded backend's request lines would flood the app log
    auto server = server::Server::start(opts, error);
    if (!server) return nullptr;
    std::unique_ptr<EmbeddedBackend> b(new EmbeddedBackend());
    b->baseUrl_ = server->baseUrl();
    b->server_ = std::move(server);
    return b;
}

EmbeddedBackend::~EmbeddedBackend() {
    if (server_) server_->stop();
}

}  // namespace app
