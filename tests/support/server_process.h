#pragma once
// A real plovik-server binary as a child process on a free loopback port, for tests and benches
// that need instances of their own (killed with SIGKILL, sharing stores with other instances).
// Ready once it has printed "listening on 127.0.0.1:PORT"; its stderr goes to a file of the
// caller's. Killed and reaped when the owner goes. No gtest here, so benches can use it too.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

class ServerProcess {
public:
    // binary with args (without --listen, which this adds), env added to the test's own.
    ServerProcess(const std::string& binary, std::vector<std::string> args, std::map<std::string, std::string> env,
                  const std::filesystem::path& errors) {
        args.insert(args.begin(), {binary, "--listen", "127.0.0.1:0"});
        process_ = std::make_unique<ChildProcess>(ChildProcess::Options{args, std::move(env), {}, errors});
        if (!process_->started()) return;
        const auto line = process_->readLine(std::chrono::seconds(30));
        const std::string prefix = "listening on 127.0.0.1:";
        if (line && line->rfind(prefix, 0) == 0) port_ = static_cast<std::uint16_t>(std::stoul(line->substr(prefix.size())));
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool ready() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    bool running() const { return process_ && process_->running(); }
    // Ends it at once, as a crash or a power cut would: no request in flight is finished.
    void kill() {
        if (!running()) return;
        ::kill(process_->pid(), SIGKILL);
        process_->wait(std::chrono::seconds(10));
    }
    // SIGTERM and the exit status (nullopt when it does not end within timeout).
    std::optional<int> stop(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        if (!process_) return std::nullopt;
        process_->terminate();
        return process_->wait(timeout);
    }

private:
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

// A loopback port that was free a moment ago (for programs that cannot be told to pick one).
inline std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Whether something accepts connections on the loopback port now.
inline bool acceptsConnections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace testsupport
