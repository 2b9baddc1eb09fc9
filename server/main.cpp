// plovik-server: the backend as a program. Prints "listening on ADDRESS:PORT" as its first stdout
// line once it accepts connections; SIGTERM or SIGINT stop it gracefully with exit status 0.
#include <arpa/inet.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "server/server.h"

namespace {

// Goes to stdout for --help, and to stderr for a missing value, an unknown option or an absent
// --data. The defaults are written out as text, so a default changed elsewhere, such as the port
// set in main, has to be changed here too.
const char* const kUsage =
    "usage: plovik-server --data DIR [options]\n"
    "  --listen ADDRESS:PORT   address to serve (default 127.0.0.1:8080; port 0 picks a free one)\n"
    "  --data DIR              data folder (database and stored files); made when missing\n"
    "  --records URI           keep the records (games, claims, counters, uploads' owners, object\n"
    "                          metadata, database values, the stored-bytes total, the --dev-issuer\n"
    "                          key) in PostgreSQL, shared by\n"
    "                          every instance given the same URI: postgresql://USER@HOST:PORT/DB\n"
    "                          (libpq's form and parameters). Never put the password in it: libpq\n"
    "                          reads PGPASSWORD or ~/.pgpass (and PGHOST, PGUSER... for what the\n"
    "                          URI leaves out). Default: SQLite in DIR\n"
    "  --records-pool N        PostgreSQL connections at most per instance (default 8)\n"
    "  --dev-issuer            be an ID-token issuer too (keeps its key in DIR): OpenID discovery,\n"
    "                          keys, an authorization page and token endpoint for loopback clients,\n"
    "                          and POST /dev/token\n"
    "  --issuer-key FILE       keep the --dev-issuer key in FILE instead (made when missing), so that\n"
    "                          instances given one file accept one another's tokens; with --records\n"
    "                          and no --issuer-key the key is kept in the records\n"
    "  --jwks FILE             trust the RSA keys of this JWKS file for ID tokens\n"
    "  --issuer ISS            trusted issuer for --jwks keys (repeatable; default Google's)\n"
    "  --audience ID           OAuth web client ID tokens must name (default plovik-dev-client)\n"
    "  --cloud-writes MODE     signed-in: writes need an ID token, and each object and database\n"
    "                          leaf belongs to its first writer (default when --listen is not a\n"
    "                          loopback address); open: anyone writes anything (default on\n"
    "                          loopback, for the embedded backend and tests)\n"
    "  --request-timeout MS    a request must arrive within this many milliseconds (default 30000)\n"
    "  --threads N             worker threads (default: by the machine)\n"
    "  --max-connections N     open connections at most; more are answered 503 (default 256)\n"
    "  --max-connections-per-address N\n"
    "                          open connections from one client address at most; more are answered\n"
    "                          503 (default 64; 0: only --max-connections bounds them)\n"
    "  --max-stored-mib N      MiB of uploads, objects and database values at most; more are\n"
    "                          answered 507 (default 1024)\n"
    "  --blobs s3://BUCKET@http://HOST:PORT\n"
    "                          keep level documents, thumbnails, uploads and object bytes in this\n"
    "                          S3 bucket (made when missing) instead of DIR; the key comes from\n"
    "                          AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, the region from\n"
    "                          AWS_REGION (default us-east-1)\n"
    "  --list-limit N          GET /api/checkgames answers the newest N games only (default: all of\n"
    "                          them; the app reads the first 20); GET /api/games pages through all\n"
    "  --public-url URL        the web catalogue's public address, for the links of preview cards\n"
    "                          (default: http://ADDRESS:PORT it listens on)\n"
    "  --app-url URL           where the catalogue's \"Get Plovik\" leads (default: its /get page)\n"
    "  --seed DIR              publish the sample games of DIR when the records are new\n"
    "  --help                  this text\n";

// Splits at the last colon, so an IPv6 address keeps its own: "[::1]:8080" gives "::1" and 8080.
// The options are written only after every check has passed, so a refused text leaves them as they
// were.
bool parseListen(const std::string& text, server::ServerOptions& o) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = text.substr(0, colon);
    // The brackets come off because inet_pton in isLoopbackHost takes the bare address; main puts
    // them back when it prints the address.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    // At most five digits, so std::stoul cannot overflow. "99999" gets past this line and is
    // refused by the range check below; "0" is accepted and asks for a free port.
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long p = std::stoul(port);
    if (p > 65535) return false;
    o.listenAddress = host;
    o.port = static_cast<std::uint16_t>(p);
    return true;
}

// A PostgreSQL URI without a password in it: command lines show in process lists and shell
// histories, so the password comes from libpq's PGPASSWORD or ~/.pgpass instead.
bool parseRecords(const std::string& text, std::string& why) {
    // Stays empty when neither prefix stands at the very start of the text, in lower case; rfind
    // with position 0 looks there only.
    std::string scheme;
    for (const char* s : {"postgresql://", "postgres://"})
        if (text.rfind(s, 0) == 0) scheme = s;
    if (scheme.empty()) {
        why = "--records wants a postgresql:// URI";
        return false;
    }
    const std::string rest = text.substr(scheme.size());
    const std::string authority = rest.substr(0, rest.find_first_of("/?"));
    const auto at = authority.rfind('@');
    std::string query = rest.find('?') == std::string::npos ? "" : rest.substr(rest.find('?'));
    // Lower-cased in this copy only, for the search below; the URI the caller holds is unchanged.
    // The search matches the end of longer parameter names too, so "sslpassword=" is refused as
    // well.
    for (char& c : query) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) ||
        query.find("password=") != std::string::npos) {
        why = "--records must not hold a password: give it in PGPASSWORD or ~/.pgpass";
        return false;
    }
    return true;
}

// Whether only this machine can reach host: a loopback address or "localhost".
bool isLoopbackHost(const std::string& host) {
    // Compared as text, in lower case only. No name is looked up, so any other host name counts as
    // reachable from outside, and main then defaults to signed-in writes.
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Digits only, so a sign, a space or a unit fails. Nine digits at most stay below 2^32, so
// std::stoul cannot overflow even where unsigned long has 32 bits. Zero passes: callers that
// cannot use it test for it themselves.
bool parseCount(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // Written even when the value is above max, so out may be used only after a true result.
    out = std::stoul(text);
    return out <= max;
}

}  // namespace

// Reads the options, settles the defaults that depend on several of them, blocks the stop signals,
// starts the server, announces it and waits for a signal. Exit status 2 means unusable settings, 1
// a server that did not start, 0 a normal stop or --help.
int main(int argc, char** argv) {
    server::ServerOptions options;
    // Set before the loop so that --listen can replace it.
    options.port = 8080;
    // The default for cloud writes depends on the listen address, which is final only after the
    // whole loop. This flag keeps an explicit --cloud-writes from being overwritten then,
    // whichever of the two options came first.
    bool cloudWritesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so each branch must call it exactly once.
        // It does not look at what it takes: "--data --seed" makes "--seed" the data folder.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "plovik-server: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        unsigned long n = 0;
        // Acts as soon as it is reached: a bad option before it has already ended the program with
        // status 2, and those after it are not looked at.
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--listen") {
            if (!parseListen(value(), options)) {
                std::cerr << "plovik-server: --listen wants ADDRESS:PORT\n";
                return 2;
            }
        } else if (arg == "--data") {
            options.dataDir = value();
        } else if (arg == "--blobs") {
            options.blobs = value();
        } else if (arg == "--records") {
            std::string why;
            options.records = value();
            if (!parseRecords(options.records, why)) {
                std::cerr << "plovik-server: " << why << "\n";
                return 2;
            }
        } else if (arg == "--records-pool") {
            if (!parseCount(value(), 1000, n) || n == 0) {
                std::cerr << "plovik-server: --records-pool wants a number from 1 to 1000\n";
                return 2;
            }
            options.recordsPool = n;
        } else if (arg == "--public-url" || arg == "--app-url") {
            std::string url = value();
            while (!url.empty() && url.back() == '/') url.pop_back();
            // The refused characters are ones that could end an attribute or a tag in HTML, or do
            // not belong in a URL.
            if (!(url.starts_with("http://") || url.starts_with("https://")) ||
                url.find_first_of(" \"<>'\\") != std::string::npos) {
                std::cerr << "plovik-server: " << arg << " wants an http:// or https:// address\n";
                return 2;
            }
            (arg == "--public-url" ? options.publicUrl : options.getAppUrl) = url;
        } else if (arg == "--seed") {
            options.seedDir = value();
        } else if (arg == "--dev-issuer") {
            options.devIssuer = true;
        } else if (arg == "--issuer-key") {
            options.issuerKeyFile = value();
        } else if (arg == "--jwks") {
            options.jwksFile = value();
        } else if (arg == "--issuer") {
            // Adds to the list where the other options replace their value, so repeating --issuer
            // trusts several.
            options.issuers.emplace_back(value());
        } else if (arg == "--audience") {
            options.audience = value();
        } else if (arg == "--cloud-writes") {
            const std::string mode = value();
            if (mode != "open" && mode != "signed-in") {
                std::cerr << "plovik-server: --cloud-writes wants open or signed-in\n";
                return 2;
            }
            options.cloudSignedInWrites = mode == "signed-in";
            cloudWritesGiven = true;
        } else if (arg == "--request-timeout") {
            // The upper bound is one day in milliseconds. The one value sets both the request
            // deadline and the idle timeout below.
            if (!parseCount(value(), 86400000, n) || n == 0) {
                std::cerr << "plovik-server: --request-timeout wants milliseconds\n";
                return 2;
            }
            options.requestDeadline = std::chrono::milliseconds(n);
            options.idleTimeout = std::chrono::milliseconds(n);
        } else if (arg == "--threads") {
            if (!parseCount(value(), 256, n) || n == 0) {
                std::cerr << "plovik-server: --threads wants a number from 1 to 256\n";
                return 2;
            }
            options.threads = static_cast<unsigned>(n);
        } else if (arg == "--max-connections") {
            if (!parseCount(value(), 1000000, n) || n == 0) {
                std::cerr << "plovik-server: --max-connections wants a number from 1 to 1000000\n";
                return 2;
            }
            options.maxConnections = n;
        } else if (arg == "--max-connections-per-address") {
            // No test for zero here, unlike --max-connections: 0 lifts the limit per address.
            if (!parseCount(value(), 1000000, n)) {
                std::cerr << "plovik-server: --max-connections-per-address wants a number from 0 to 1000000\n";
                return 2;
            }
            options.maxConnectionsPerAddress = n;
        } else if (arg == "--max-stored-mib") {
            if (!parseCount(value(), 100000000, n)) {
                std::cerr << "plovik-server: --max-stored-mib wants a number of MiB\n";
                return 2;
            }
            // Widened before the shift, because unsigned long may have 32 bits: 1024 MiB becomes
            // 1073741824 bytes, and the largest accepted count about 10^14.
            options.maxStoredBytes = static_cast<std::uint64_t>(n) << 20;
        } else if (arg == "--list-limit") {
            if (!parseCount(value(), 100000000, n) || n == 0) {
                std::cerr << "plovik-server: --list-limit wants a number of games from 1\n";
                return 2;
            }
            options.listLimit = n;
        } else {
            std::cerr << "plovik-server: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (options.dataDir.empty()) {
        std::cerr << "plovik-server: --data DIR is required\n" << kUsage;
        return 2;
    }
    if (!options.blobs.empty()) {
        // From the environment only: a key on the command line shows in every process list.
        auto env = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : ""); };
        options.s3Credentials.accessKey = env("AWS_ACCESS_KEY_ID");
        options.s3Credentials.secretKey = env("AWS_SECRET_ACCESS_KEY");
        // An unset variable and an empty one both read as empty, and then the region keeps its
        // default. The two keys have no default, so either one missing ends the program below.
        if (const std::string region = env("AWS_REGION"); !region.empty()) options.s3Credentials.region = region;
        if (options.s3Credentials.accessKey.empty() || options.s3Credentials.secretKey.empty()) {
            std::cerr << "plovik-server: --blobs needs AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY in the environment\n";
            return 2;
        }
    }

    // Needs the final listen address, so it comes after the loop.
    const bool loopbackOnly = isLoopbackHost(options.listenAddress);
    if (!cloudWritesGiven) options.cloudSignedInWrites = !loopbackOnly;
    if (options.cloudSignedInWrites && options.jwksFile.empty() && !options.devIssuer) {
        std::cerr << "plovik-server: signed-in cloud writes (the default beyond loopback) need --jwks or "
                     "--dev-issuer; or choose --cloud-writes open\n";
        return 2;
    }

    // Block the stop signals before any thread starts so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A new thread inherits the mask of the thread that creates it, so this has to come before
    // Server::start. A worker without the mask could receive SIGTERM and end the process at once,
    // without the graceful stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise end the process; with the
    // signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    auto started = server::Server::start(options);
    if (!started) {
        std::cerr << "plovik-server: " << started.error().message << "\n";
        return 1;
    }
    auto srv = std::move(started).value();
    std::string address = options.listenAddress;
    // An address with a colon in it is IPv6 and gets its brackets back, so that the port can be
    // told apart: "::1" is printed as "[::1]:8080".
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    // Asks the server for the port, since port 0 is settled only when it starts. std::endl
    // flushes: into a pipe stdout is buffered, and a program waiting for this line would not see
    // it. The notes that follow go to stderr, which keeps them out of that output.
    std::cout << "listening on " << address << ":" << srv->port() << std::endl;
    if (!srv->verifier()) std::cerr << "plovik-server: no --jwks or --dev-issuer: publishing answers 401\n";
    if (options.cloudSignedInWrites)
        std::cerr << "plovik-server: cloud writes need a signed-in account; each object and database leaf "
                     "belongs to its first writer\n";
    else if (loopbackOnly)
        std::cerr << "plovik-server: cloud writes are open to anyone on this machine (--cloud-writes open)\n";
    else
        std::cerr << "plovik-server: warning: cloud writes are open to anyone who reaches " << address
                  << " (--cloud-writes open)\n";
    if (options.devIssuer)
        std::cerr << "plovik-server: dev issuer active, audience " << options.audience << "\n";

    int received = 0;
    // A signal that came in during the start stays pending and is taken here at once. Waiting in
    // the main thread also lets stop() run as ordinary code, free to lock and allocate, which a
    // signal handler may not do.
    sigwait(&stopSignals, &received);
    std::cerr << "plovik-server: stopping\n";
    // Both signals are still blocked in this thread, so a second Ctrl-C does not interrupt it
    // here.
    srv->stop();
    return 0;
}
