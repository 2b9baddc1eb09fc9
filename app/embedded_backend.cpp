#include "app/embedded_backend.h"

#include "server/server.h"

namespace app {

std::filesystem::path EmbeddedBackend::dataDirFor(const std::filesystem::path& appDataDir) {
    // Absolute and normalised first: ".", "x/.." or "dir/" must not put the backend inside the
    // app's folder (".-backend") or name another one.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(appDataDir, ec);
    if (ec) p = appDataDir;
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();  // "dir/" is "dir"
    return p.parent_path() / (p.filename().string() + "-backend");
}

base::Result<std::unique_ptr<EmbeddedBackend>> EmbeddedBackend::start(const std::filesystem::path& appDataDir,
                                                                       const std::filesystem::path& seedDir) {
    server::ServerOptions opts;
    opts.listenAddress = "127.0.0.1";
    opts.port = 0;
    opts.dataDir = dataDirFor(appDataDir);
    opts.devIssuer = true;
    opts.hostNames = server::HostNames::loopbackOnly;  // only this machine's own pages and the app
    opts.seedDir = seedDir;
    opts.log = [](std::string_view) {};  // the embedded backend's request lines would flood the app log
    auto started = server::Server::start(opts);
    if (!started) return base::Error{opts.dataDir.string() + ": " + started.error().message};
    auto server = std::move(started).value();
    auto b = std::make_unique<EmbeddedBackend>(Key{});
    b->baseUrl_ = server->baseUrl();
    b->server_ = std::move(server);
    return b;
}

EmbeddedBackend::EmbeddedBackend(Key) {}

EmbeddedBackend::~EmbeddedBackend() {
    if (server_) server_->stop();
}

}  // namespace app
