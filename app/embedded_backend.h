#pragma once
// The backend the app starts for itself when none is configured: plovik-server in-process on a
// free loopback port, its own token issuer, its data in a folder beside the app's data folder.
// A new backend folder is seeded with the sample games of seedDir (server/seed.h), so a first run
// has games to browse.
// Owned by main(); stopped (requests in flight finished) when destroyed.
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace server {
class Server;
}

namespace app {

class EmbeddedBackend {
public:
    // Fails with a one-line reason, naming the backend's folder, when the server cannot start.
    // seedDir empty: a new backend folder starts without games.
    static base::Result<std::unique_ptr<EmbeddedBackend>> start(const std::filesystem::path& appDataDir,
                                                                const std::filesystem::path& seedDir);
    ~EmbeddedBackend();
    const std::string& baseUrl() const { return baseUrl_; }
    // "<data folder>-backend": beside the app's data folder, never inside it.
    static std::filesystem::path dataDirFor(const std::filesystem::path& appDataDir);

    // Only EmbeddedBackend can make a Key, so only start() constructs one (through make_unique).
    class Key {
        friend class EmbeddedBackend;
        Key() = default;
    };
    explicit EmbeddedBackend(Key);

private:
    std::unique_ptr<server::Server> server_;
    std::string baseUrl_;
};

}  // namespace app
