#include "server/server.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include "server/auth/auth_routes.h"
#include "server/auth/dev_issuer.h"
#include "server/auth/jwt_verifier.h"
#include "server/backend_api.h"
#include "server/http_listener.h"
#include "server/storage/atomic_file.h"
#include "server/storage/database.h"

#ifdef PLOVIK_SERVER_HAS_CLOUD
#include "server/cloud/cloud_service.h"
#endif

namespace server {

// Members are destroyed in reverse order: the listener (whose handlers use everything else) first.
struct Server::Impl {
    // The address routes name in their answers; set once the listener runs.
    struct PublicAddress {
        std::mutex mutex;
        std::string baseUrl;
    };
    ServerOptions options;
    std::shared_ptr<PublicAddress> address = std::make_shared<PublicAddress>();
    Router router;
    std::unique_ptr<storage::Database> database;
    std::unique_ptr<auth::DevIssuer> devIssuer;
    std::unique_ptr<auth::JwtVerifier> verifier;
#ifdef PLOVIK_SERVER_HAS_CLOUD
    std::unique_ptr<cloud::CloudService> cloud;
#endif
    std::unique_ptr<HttpListener> listener;
};

Server::Server(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() { stop(); }

std::unique_ptr<Server> Server::create(const ServerOptions& options, std::string& error) {
    if (options.dataDir.empty()) {
        error = "no data folder given";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) {
        error = "cannot make the data folder: " + ec.message();
        return nullptr;
    }
    if (!prepareBackendFolders(options.dataDir, error)) return nullptr;
    impl->database = storage::Database::open(options.dataDir / "plovik.db", error);
    if (!impl->database) return nullptr;

    if (options.devIssuer || !options.jwksFile.empty()) {
        auth::JwtVerifierOptions vo;
        vo.audience = options.audience;
        vo.nowSeconds = options.nowSeconds;
        impl->verifier = std::make_unique<auth::JwtVerifier>(vo);
        if (!options.jwksFile.empty()) {
            auto jwks = storage::readWholeFile(options.jwksFile);
            if (!jwks) {
                error = "cannot read the JWKS file " + options.jwksFile.string();
                return nullptr;
            }
            if (!impl->verifier->addJwks(*jwks, error)) return nullptr;
            if (options.issuers.empty()) {
                impl->verifier->addIssuer("accounts.google.com");
                impl->verifier->addIssuer("https://accounts.google.com");
            }
            for (const auto& iss : options.issuers) impl->verifier->addIssuer(iss);
        }
        if (options.devIssuer) {
            impl->devIssuer = auth::DevIssuer::openOrCreate(options.dataDir, auth::kDevIssuer, options.audience, error);
            if (!impl->devIssuer) return nullptr;
            if (!impl->verifier->addJwks(impl->devIssuer->publicJwks(), error)) return nullptr;
            impl->verifier->addIssuer(impl->devIssuer->issuer());
        }
    }

    BackendDeps deps;
    deps.dataDir = options.dataDir;
    deps.database = impl->database.get();
    deps.verifier = impl->verifier.get();
    deps.devIssuer = impl->devIssuer.get();
    deps.nowSeconds = options.nowSeconds;
    registerBackendRoutes(impl->router, deps);

    auth::AuthRouteDeps authDeps;
    authDeps.verifier = impl->verifier.get();
    authDeps.devIssuer = impl->devIssuer.get();
    authDeps.nowSeconds = options.nowSeconds;
    authDeps.baseUrl = [address = impl->address] {
        std::lock_guard lock(address->mutex);
        return address->baseUrl;
    };
    auth::registerAuthRoutes(impl->router, authDeps);

#ifdef PLOVIK_SERVER_HAS_CLOUD
    cloud::CloudOptions co;
    co.dataDir = options.dataDir;
    co.signedInWrites = options.cloudSignedInWrites;
    co.verifier = impl->verifier.get();
    impl->cloud = cloud::CloudService::open(co, error);
    if (!impl->cloud) return nullptr;
    impl->cloud->registerRoutes(impl->router);
#else
    if (options.cloudSignedInWrites) {
        error = "this server is built without the cloud routes";
        return nullptr;
    }
#endif
    return std::make_unique<Server>(Key{}, std::move(impl));
}

std::unique_ptr<Server> Server::start(const ServerOptions& options, std::string& error) {
    auto server = create(options, error);
    if (server && !server->listen(error)) return nullptr;
    return server;
}

Router& Server::router() { return impl_->router; }
const TokenVerifier* Server::verifier() const { return impl_->verifier.get(); }

bool Server::listen(std::string& error) {
    if (impl_->listener) return true;
    HttpListenerOptions lo;
    lo.address = impl_->options.listenAddress;
    lo.port = impl_->options.port;
    lo.threads = impl_->options.threads
                     ? impl_->options.threads
                     : std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    lo.maxHeaderBytes = impl_->options.maxHeaderBytes;
    lo.requestDeadline = impl_->options.requestDeadline;
    lo.idleTimeout = impl_->options.idleTimeout;
    lo.minBodyBytesPerSecond = impl_->options.minBodyBytesPerSecond;
    lo.stopGrace = impl_->options.requestDeadline + std::chrono::seconds(5);
    lo.log = impl_->options.log;
    impl_->listener = HttpListener::start(impl_->router, lo, error);
    if (!impl_->listener) return false;
    std::lock_guard lock(impl_->address->mutex);
    impl_->address->baseUrl = baseUrl();
    return true;
}

std::uint16_t Server::port() const { return impl_->listener ? impl_->listener->port() : 0; }

std::string Server::baseUrl() const {
    if (!impl_->listener) return {};
    const std::string& address = impl_->listener->address();
    const bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port());
}

void Server::stop() {
    if (impl_->listener) impl_->listener->stop();
}

}  // namespace server
