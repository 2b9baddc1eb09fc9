/*
 * Builds the backend from its options and runs it. create() opens blob and record storage, counts
 * the bytes already stored, seeds new records, sets up token checking, registers the routes on one
 * router and starts the sweeper; listen() then puts an HTTP listener in front of that router. What
 * it builds lives in Impl, and the route dependencies hold plain pointers into it, so Impl has to
 * outlast the handlers. The public address is filled in last: routes get closures that read it
 * under its mutex when called, since the port is known only after listen().
 */
#include "server/server.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include "server/auth/auth_routes.h"
#include "server/auth/dev_issuer.h"
#include "server/auth/jwt_verifier.h"
#include "server/web/web_routes.h"
#include "server/backend_api.h"
#include "server/http_listener.h"
#include "server/loopback_host.h"
#include "server/seed.h"
#include "server/storage/atomic_file.h"
#include "server/storage/blob_sweeper.h"
#include "server/storage/file_blobs.h"
#include "server/storage/s3_blobs.h"
#include "server/storage/game_store.h"
#include "server/storage/postgres_records.h"
#include "server/storage/stored_bytes.h"

#ifdef PLOVIK_SERVER_HAS_CLOUD
#include "server/cloud/cloud_service.h"
#endif

namespace server {

// Members are destroyed in reverse order: the listener (whose handlers use everything else) first.
struct Server::Impl {
    // The address routes name in their answers; set once the listener runs.
    struct PublicAddress {
        // The owner thread writes baseUrl when the listener is already running, so worker threads
        // may be reading it at that moment.
        std::mutex mutex;
        std::string baseUrl;
    };
    ServerOptions options;
    // Shared, because the closures given to the routes and to the host guard each hold their own
    // reference.
    std::shared_ptr<PublicAddress> address = std::make_shared<PublicAddress>();
    Router router;
    std::unique_ptr<storage::StoredBytes> storedBytes;
    std::unique_ptr<storage::Blobs> blobs;
    std::unique_ptr<storage::Records> store;
    std::unique_ptr<auth::DevIssuer> devIssuer;
    std::unique_ptr<auth::JwtVerifier> verifier;
#ifdef PLOVIK_SERVER_HAS_CLOUD
    std::unique_ptr<cloud::CloudService> cloud;
#endif
    std::unique_ptr<storage::BlobSweeper> sweeper;  // after the cloud service it asks: destroyed first
    std::unique_ptr<HttpListener> listener;
};

Server::Server(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Stops the listener before impl_ goes, while everything the handlers point at still exists.
Server::~Server() { stop(); }

base::Result<std::unique_ptr<Server>> Server::create(const ServerOptions& options) {
    // Needed even when blobs and records both live elsewhere: the listener's folder for request
    // bodies lies under it.
    if (options.dataDir.empty()) return base::Error{"no data folder given"};
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) return base::Error{"cannot make the data folder: " + ec.message()};
    if (options.blobs.empty()) {
        impl->blobs = std::make_unique<storage::FileBlobs>(options.dataDir);
    } else {
        auto address = storage::parseS3Address(options.blobs);
        if (!address) return address.error();
        storage::S3Options so;
        so.address = std::move(address).value();
        so.credentials = options.s3Credentials;
        auto s3 = storage::S3Blobs::open(std::move(so));
        // The code is passed on beside the longer message, so a caller can still tell kinds of
        // failure apart.
        if (!s3) return base::Error{"cannot open the blob store: " + s3.error().message, s3.error().code};
        impl->blobs = std::move(s3).value();
    }
    // The byte count is held until storedBytes exists, which in turn needs the records opened
    // below.
    auto storedFiles = prepareBackendFolders(options.dataDir, *impl->blobs);
    if (!storedFiles) return storedFiles.error();
    bool newRecords = false;
    if (options.records.empty()) {
        // Has to be asked before the store is opened: from then on the database file exists, and a
        // new folder would look like an old one.
        newRecords = !std::filesystem::exists(options.dataDir / "plovik.db", ec);
        auto store = storage::GameStore::open(options.dataDir / "plovik.db");
        if (!store) return store.error();
        impl->store = std::move(store).value();
    } else {
        storage::PgOptions po;
        po.conninfo = options.records;
        po.poolSize = options.recordsPool;
        po.schema = options.recordsSchema;
        auto store = storage::PostgresRecords::open(po);
        if (!store) return base::Error{"cannot open the records: " + store.error().message, store.error().code};
        // A second server on the same database may have an empty data folder, so the records
        // themselves say whether they were new.
        newRecords = (*store)->wasNew();
        impl->store = std::move(store).value();
    }
    impl->storedBytes =
        std::make_unique<storage::StoredBytes>(options.maxStoredBytes, impl->store->sharedStoredTotal());
    impl->storedBytes->addStored(*storedFiles);
    // storedFiles was measured before the seed is written, so the seed's bytes are added
    // separately.
    if (newRecords && !options.seedDir.empty()) {
        auto seeded = seedGames(options.seedDir, *impl->blobs, *impl->store);
        if (!seeded) return seeded.error();
        if (impl->store->sharedStoredTotal()) {
            // A shared total counts only what is stored through it; the sample games are small and
            // may pass a tiny bound, which then just starts full.
            if (auto room = impl->storedBytes->reserve(*seeded)) room->keep();
        } else {
            impl->storedBytes->addStored(*seeded);
        }
    }

    // With neither key source the verifier stays null, and that null goes on to the route
    // dependencies and to Server::verifier().
    if (options.devIssuer || !options.jwksFile.empty()) {
        auth::JwtVerifierOptions vo;
        vo.audience = options.audience;
        vo.nowSeconds = options.nowSeconds;
        impl->verifier = std::make_unique<auth::JwtVerifier>(vo);
        if (!options.jwksFile.empty()) {
            auto jwks = storage::readWholeFile(options.jwksFile);
            if (!jwks) return base::Error{"cannot read the JWKS file " + options.jwksFile.string()};
            if (auto added = impl->verifier->addJwks(*jwks); !added) return added.error();
            // Google's two names are a default for the key file only. A server with just the dev
            // issuer trusts its own issuer name and no other. Both spellings are added because
            // Google's ID tokens may carry either.
            if (options.issuers.empty()) {
                impl->verifier->addIssuer("accounts.google.com");
                impl->verifier->addIssuer("https://accounts.google.com");
            }
            for (const auto& iss : options.issuers) impl->verifier->addIssuer(iss);
        }
        if (options.devIssuer) {
            // Servers on shared records share the key kept there, unless they are given a file.
            storage::Records& records = *impl->store;
            // The callbacks refer to the store object itself, which stays in place on the heap
            // when impl is moved into the Server.
            const auth::DevIssuer::KeyKeeping keeping{[&records] { return records.issuerKey(); },
                                                      [&records](const std::string& pem) {
                                                          return records.keepIssuerKey(pem);
                                                      }};
            // A given key file wins over everything. Otherwise local records mean a key in the
            // data folder, and shared records mean the key kept in them: with a key per folder, a
            // token issued by one server would fail on the next.
            auto issuer =
                !options.issuerKeyFile.empty()
                    ? auth::DevIssuer::openKeyFile(options.issuerKeyFile, auth::kDevIssuer, options.audience)
                : options.records.empty()
                    ? auth::DevIssuer::openOrCreate(options.dataDir, auth::kDevIssuer, options.audience)
                    : auth::DevIssuer::openKept(keeping, auth::kDevIssuer, options.audience);
            if (!issuer) return issuer.error();
            impl->devIssuer = std::move(issuer).value();
            // The issuer's public keys go through the same verifier as the JWKS file, so both
            // kinds of token pass one check. Key and issuer name are both registered.
            if (auto added = impl->verifier->addJwks(impl->devIssuer->publicJwks()); !added) return added.error();
            impl->verifier->addIssuer(impl->devIssuer->issuer());
        }
    }

    BackendDeps deps;
    deps.dataDir = options.dataDir;
    deps.store = impl->store.get();
    deps.blobs = impl->blobs.get();
    deps.storedBytes = impl->storedBytes.get();
    deps.verifier = impl->verifier.get();
    deps.devIssuer = impl->devIssuer.get();
    deps.nowSeconds = options.nowSeconds;
    // A closure instead of a string, because create() runs before the address is known: port 0,
    // for one, becomes a real port only in listen(). Until then it gives an empty string.
    deps.baseUrl = [address = impl->address] {
        std::lock_guard lock(address->mutex);
        return address->baseUrl;
    };
    deps.listLimit = options.listLimit;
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

    WebCatalogueDeps webDeps;
    webDeps.records = impl->store.get();
    webDeps.getAppUrl = options.getAppUrl;
    // A configured address never changes, so it is returned without the lock; only the fallback
    // reads the listener's address.
    webDeps.publicUrl = [address = impl->address, configured = options.publicUrl] {
        if (!configured.empty()) return configured;
        std::lock_guard lock(address->mutex);
        return address->baseUrl;
    };
    registerWebCatalogue(impl->router, std::move(webDeps));

    // The list is moved into the sweeper below, so further jobs have to be added before that.
    std::vector<storage::SweepJob> sweepJobs = backendSweepJobs();
#ifdef PLOVIK_SERVER_HAS_CLOUD
    cloud::CloudOptions co;
    co.dataDir = options.dataDir;
    co.writes = options.cloudSignedInWrites ? cloud::CloudWrites::signedIn : cloud::CloudWrites::open;
    co.verifier = impl->verifier.get();
    co.storedBytes = impl->storedBytes.get();
    co.blobs = impl->blobs.get();
    co.records = impl->store->cloudRecords();
    auto cloudService = cloud::CloudService::open(co);
    if (!cloudService) return cloudService.error();
    impl->cloud = std::move(cloudService).value();
    impl->cloud->registerRoutes(impl->router);
    sweepJobs.push_back(impl->cloud->objectSweepJob());
#else
    // A demand for signed-in writes that this build cannot apply stops the start instead of being
    // ignored.
    if (options.cloudSignedInWrites) return base::Error{"this server is built without the cloud routes"};
#endif
    storage::SweepOptions sweepOptions;
    sweepOptions.age = options.blobSweepAge;
    sweepOptions.interval = options.blobSweepInterval;
    sweepOptions.nowSeconds = options.nowSeconds;
    sweepOptions.log = options.log;
    if (!sweepOptions.log)
        sweepOptions.log = [](std::string_view line) {
            // A string_view need not end in a zero byte, so the length is passed as the precision.
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        };
    impl->sweeper = std::make_unique<storage::BlobSweeper>(*impl->blobs, std::move(sweepJobs), sweepOptions);
    // Runs from here on even if listen() is never called. The first sweep comes one
    // blobSweepInterval later, not at once.
    impl->sweeper->start();
    return std::make_unique<Server>(Key{}, std::move(impl));
}

base::Result<std::unique_ptr<Server>> Server::start(const ServerOptions& options) {
    auto server = create(options);
    if (!server) return server;
    // When listening fails the finished server is dropped here, which also ends the sweeper thread
    // that create() started.
    if (auto listening = (*server)->listen(); !listening) return listening.error();
    return server;
}

Router& Server::router() { return impl_->router; }
const TokenVerifier* Server::verifier() const { return impl_->verifier.get(); }

base::Result<void> Server::listen() {
    // A second call succeeds without adding the guard or opening another listener.
    if (impl_->listener) return {};
    // The guard goes in before the listener starts, as the router must not change while requests
    // run. It looks up the port per request, because the port is not known yet.
    if (impl_->options.hostNames == HostNames::loopbackOnly)
        impl_->router.guardAll([address = impl_->address](const Request& request) -> std::optional<Response> {
            std::string base;
            {
                std::lock_guard lock(address->mutex);
                base = address->baseUrl;
            }
            if (isLoopbackHostFor(request.header("host"), portOfBaseUrl(base))) return std::nullopt;
            return Response::text(421, "this server answers to its loopback names only\n");
        });
    HttpListenerOptions lo;
    lo.address = impl_->options.listenAddress;
    lo.port = impl_->options.port;
    // hardware_concurrency() may give 0 when it cannot tell; the clamp makes that 2. A machine
    // with 4 gets 4 threads, one with 32 gets 8. A count set in the options is taken as it is.
    lo.threads = impl_->options.threads
                     ? impl_->options.threads
                     : std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    lo.maxConnections = impl_->options.maxConnections;
    lo.maxHeaderBytes = impl_->options.maxHeaderBytes;
    lo.requestDeadline = impl_->options.requestDeadline;
    lo.idleTimeout = impl_->options.idleTimeout;
    lo.minBodyBytesPerSecond = impl_->options.minBodyBytesPerSecond;
    lo.rateWindow = impl_->options.rateWindow;
    lo.minBytesPerWindow = impl_->options.minBytesPerWindow;
    lo.maxConnectionsPerAddress = impl_->options.maxConnectionsPerAddress;
    lo.reservedSmallSlots = impl_->options.reservedSmallSlots;
    lo.bodyFolder = impl_->options.dataDir / "request-bodies";
    // Follows the deadline, so the grace is always the longer of the two: 35 seconds with the
    // default 30.
    lo.stopGrace = impl_->options.requestDeadline + std::chrono::seconds(5);
    lo.log = impl_->options.log;
    auto listener = HttpListener::start(impl_->router, lo);
    if (!listener) return listener.error();
    // Stored before baseUrl() is called, since that reads address and port from it. baseUrl() does
    // not take the address mutex, so calling it under the lock cannot deadlock.
    impl_->listener = std::move(listener).value();
    std::lock_guard lock(impl_->address->mutex);
    impl_->address->baseUrl = baseUrl();
    return {};
}

// The listener's port, not the option, which may be 0 for "pick one". 0 also means not listening
// yet.
std::uint16_t Server::port() const { return impl_->listener ? impl_->listener->port() : 0; }

std::string Server::baseUrl() const {
    if (!impl_->listener) return {};
    const std::string& address = impl_->listener->address();
    const bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port());
}

ListenerStats Server::stats() const { return impl_->listener ? impl_->listener->stats() : ListenerStats{}; }

// Takes turns with the periodic thread, so the call may first wait for a sweep under way.
base::Result<storage::SweepCount> Server::sweepBlobs() { return impl_->sweeper->sweepOnce(); }

// Does nothing before listen(). The sweeper goes on until destruction, and the listener object is
// kept, so port() and baseUrl() still read from it.
void Server::stop() {
    if (impl_->listener) impl_->listener->stop();
}

}  // namespace server
