#pragma once
// A loopback TCP relay to a service, which a test can cut (the service then looks down to whoever
// goes through the relay: connections reset, new ones refused) and restore, on the same port, without
// touching the service that other tests share. One thread relays every connection with poll(); its
// writes block, which suits request and answer traffic. No gtest here.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class TcpForwarder {
public:
    explicit TcpForwarder(std::uint16_t upstreamPort) : upstream_(upstreamPort) {
        if (::pipe2(wake_, O_CLOEXEC) != 0) return;
        listen(0);
        thread_ = std::thread([this] { run(); });
    }
    ~TcpForwarder() {
        {
            std::lock_guard lock(mutex_);
            command_ = Command::quit;
        }
        poke();
        if (thread_.joinable()) thread_.join();
        closeAll();
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }
    TcpForwarder(const TcpForwarder&) = delete;
    TcpForwarder& operator=(const TcpForwarder&) = delete;

    std::uint16_t port() const { return port_; }

    // Resets every relayed connection and stops listening; returns once that is done.
    void cut() { order(Command::cut); }
    // Listens again on the same port.
    void restore() { order(Command::restore); }

private:
    enum class Command { none, cut, restore, quit };

    void order(Command c) {
        std::unique_lock lock(mutex_);
        command_ = c;
        poke();
        done_.wait(lock, [&] { return command_ == Command::none; });
    }
    void poke() {
        const char b = 1;
        (void)!::write(wake_[1], &b, 1);
    }

    void listen(std::uint16_t port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback(port);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        port_ = ntohs(a.sin_port);
    }

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

    // Closes with a reset, as a crashed peer would leave it.
    static void reset(int fd) {
        const linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
    }

    void closeAll() {
        for (auto& [a, b] : pairs_) {
            reset(a);
            reset(b);
        }
        pairs_.clear();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
    }

    void run() {
        std::vector<pollfd> fds;
        char buf[64 * 1024];
        for (;;) {
            fds.clear();
            fds.push_back({wake_[0], POLLIN, 0});
            fds.push_back({listener_, POLLIN, 0});  // ignored by poll when -1
            for (const auto& [a, b] : pairs_) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents) {
                char drain[64];
                (void)!::read(wake_[0], drain, sizeof drain);
                std::lock_guard lock(mutex_);
                if (command_ == Command::quit) return;
                if (command_ == Command::cut) closeAll();
                if (command_ == Command::restore && listener_ < 0) listen(port_);
                command_ = Command::none;
                done_.notify_all();
                continue;  // the fds above may be closed now
            }
            const std::size_t polled = (fds.size() - 2) / 2;  // pairs accepted below were not polled
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const sockaddr_in a = loopback(upstream_);
                    if (::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                        pairs_.emplace_back(client, server);
                    } else {
                        reset(client);
                        ::close(server);
                    }
                }
            }
            std::vector<std::size_t> ended;
            for (std::size_t i = 0; i < polled; ++i) {
                const auto& [a, b] = pairs_[i];
                for (int side = 0; side < 2; ++side) {
                    const pollfd& p = fds[2 + 2 * i + static_cast<std::size_t>(side)];
                    if (!p.revents) continue;
                    const int from = side == 0 ? a : b, to = side == 0 ? b : a;
                    const ssize_t n = ::read(from, buf, sizeof buf);
                    bool ok = n > 0;
                    for (ssize_t sent = 0; ok && sent < n;) {
                        const ssize_t w = ::send(to, buf + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                        ok = w > 0;
                        if (ok) sent += w;
                    }
                    if (!ok) {
                        ended.push_back(i);
                        break;
                    }
                }
            }
            for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
                ::close(pairs_[*it].first);
                ::close(pairs_[*it].second);
                pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(*it));
            }
        }
    }

    const std::uint16_t upstream_;
    int wake_[2] = {-1, -1};
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<std::pair<int, int>> pairs_;  // client side, service side; only the relay thread
    std::mutex mutex_;
    std::condition_variable done_;
    Command command_ = Command::none;
    std::thread thread_;
};

}  // namespace testsupport
