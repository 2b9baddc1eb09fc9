#pragma once
// plovik-server as a library: the backend endpoints, their storage in a data folder and the ID-token
// check, served over HTTP on one address. The app embeds it on loopback; plovik-server's main() is a
// thin wrapper. Network details stay inside the library (no Boost headers here).
// One owner thread calls create/router/listen/stop; handlers run on the server's worker threads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "server/auth/identity.h"
#include "server/http_listener.h"
#include "server/router.h"
#include "server/storage/blob_sweeper.h"
#include "server/storage/s3_address.h"

namespace server {

inline constexpr const char* kDefaultAudience = "plovik-dev-client";

// Which Host headers requests may carry.
enum class HostNames {
    any,          // a server on the network: its names are the operator's business
    loopbackOnly, // "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT" of its own port (no DNS rebinding)
};

struct ServerOptions {
    std::string listenAddress = "127.0.0.1";
    std::uint16_t port = 0;                 // 0 picks a free port
    std::filesystem::path dataDir;          // required; made when missing
    // Where the records (claims, listing, counters, uploads' owners, the stored-bytes total and,
    // without issuerKeyFile, the dev issuer's key) live: empty for the data folder's SQLite file;
    // a PostgreSQL connection URI ("postgresql://...") for records that several servers share.
    std::string records;
    std::size_t recordsPool = 8;  // PostgreSQL connections at most
    std::string recordsSchema;    // PostgreSQL schema of the tables (made when missing); empty: search_path
    bool devIssuer = false;                 // trust and offer our own issuer ("POST /dev/token")
    std::filesystem::path issuerKeyFile;    // its key, shared by instances; empty: in dataDir
    std::filesystem::path jwksFile;         // trusted public keys (JWKS); empty: none
    std::vector<std::string> issuers;       // issuers trusted for jwksFile; empty: Google's two
    std::string audience = kDefaultAudience;  // the OAuth web client ID tokens must name
    bool cloudSignedInWrites = false;       // cloud routes demand a token for writes
    HostNames hostNames = HostNames::any;   // others are answered 421 before any route runs
    unsigned threads = 0;                   // worker threads; 0: a few, by the machine
    std::size_t maxConnections = 256;       // open connections at most; more are answered 503 and closed
    // The web catalogue's public address, for the absolute links of preview cards (no trailing
    // slash); empty: the address it listens on. Where its "Get Plovik" leads; empty: its "/get".
    std::string publicUrl;
    std::string getAppUrl;
    std::size_t listLimit = 0;              // "/api/checkgames" holds the newest this many games; 0: all
    std::uint64_t maxStoredBytes = 1ull << 30;  // uploaded files, objects and database values; 507 beyond
    std::size_t maxHeaderBytes = 16 * 1024;     // also the bound on chunk extensions and on trailers
    std::chrono::milliseconds requestDeadline{30000};  // the header must arrive within this
    std::uint64_t minBodyBytesPerSecond = 64 * 1024;   // a body gets its length at this rate on top
    std::chrono::milliseconds idleTimeout{30000};      // keep-alive connections idle this long close
    // A request that brings fewer than minBytesPerWindow bytes in a rateWindow is cut off.
    std::chrono::milliseconds rateWindow{10000};
    std::uint64_t minBytesPerWindow = 2048;
    std::size_t maxConnectionsPerAddress = 64;  // from one client address at most; 0: no cap of its own
    std::size_t reservedSmallSlots = 16;        // connections kept for requests with small bodies
    std::function<std::int64_t()> nowSeconds;          // token clock; empty: system clock
    // Sample games (server/seed.h) published when the data folder is new (it has no database
    // yet); empty: a new server starts with no games.
    std::filesystem::path seedDir;
    // Where level documents, thumbnails, uploads and object bytes are kept: empty, files in
    // dataDir; "s3://BUCKET@http://HOST:PORT", an S3 bucket (made when missing) signed for with
    // s3Credentials, which the caller takes from the environment and nobody logs.
    std::string blobs;
    storage::S3Credentials s3Credentials;
    // Blobs no record names, and leftovers of interrupted writes, older than this are swept
    // every blobSweepInterval.
    std::chrono::seconds blobSweepAge{3600};
    std::chrono::seconds blobSweepInterval{600};
    // One line per request, without line end, from worker threads. Empty: stderr.
    std::function<void(std::string_view)> log;
};

class Server {
public:
    // Opens the data folder and database and registers every built-in route, without listening.
    // An error with a one-line reason on failure.
    static base::Result<std::unique_ptr<Server>> create(const ServerOptions& options);
    // create() then listen().
    static base::Result<std::unique_ptr<Server>> start(const ServerOptions& options);
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // For adding routes between create() and listen(); must not change afterwards.
    Router& router();
    // The token verifier publishing uses (null when neither --jwks nor --dev-issuer is given).
    const TokenVerifier* verifier() const;

    base::Result<void> listen();
    std::uint16_t port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:PORT", no trailing slash
    ListenerStats stats() const;  // all zero before listen()
    // The periodic sweep of blobs, once, now (for tests and operators); any thread.
    base::Result<storage::SweepCount> sweepBlobs();
    // Stops accepting, finishes requests in flight, closes the rest. Idempotent.
    void stop();

private:
    struct Impl;

public:
    // Only Server can make a Key, so only start() constructs one (through make_unique).
    class Key {
        friend class Server;
        Key() = default;
    };
    Server(Key, std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
