#include "tests/platform_http/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/ascii.h"

namespace test_http {
namespace {

// Limits both the bytes buffered while looking for the end of the headers and the declared body
// length. Larger requests are dropped without a reply.
constexpr size_t kMaxRequestBytes = 8 * 1024 * 1024;
// Ends a flood even if the client never stops reading, so that a broken size cap fails the test
// instead of running forever.
constexpr size_t kMaxFloodBytes = 256 * 1024 * 1024;

// A string of nothing but whitespace gives "", as both ends meet. The casts matter because isspace
// is undefined for negative char values.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Loops because send() may accept just part of the data. False means that the peer is gone, which
// is normal when the client cuts off a flood.
bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and kill the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sendAll(int fd, const std::string& s) { return sendAll(fd, s.data(), s.size()); }

// Reads one request; false if the peer closed early or sent something unreadable.
bool readRequest(int fd, RecordedRequest& out) {
    std::string buf;
    char chunk[16384];
    size_t headerEnd = std::string::npos;
    // The headers can arrive split at arbitrary points, so the whole buffer is searched again
    // after each read.
    while ((headerEnd = buf.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || buf.size() > kMaxRequestBytes) return false;
        buf.append(chunk, static_cast<size_t>(n));
    }
    const std::string head = buf.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    // For "GET /x HTTP/1.1" the spaces are at 3 and 6, giving method "GET" and target "/x". The
    // target is kept raw, with its percent-encoding intact.
    const size_t sp2 = requestLine.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    out.method = requestLine.substr(0, sp1);
    out.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t contentLength = 0;
    // The head was cut before the blank line, so its last header has no CRLF after it. The search
    // then gives npos, and the loop ends once that line has been handled.
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Names are stored in lower case, which is why header() must be asked in lower case too.
        std::string name = base::asciiLowered(trim(line.substr(0, colon)));
        std::string value = trim(line.substr(colon + 1));
        if (name == "content-length") contentLength = std::stoul(value);
        if (name == "transfer-encoding") return false;  // the client under test never chunks
        out.headers.emplace_back(std::move(name), std::move(value));
    }
    if (contentLength > kMaxRequestBytes) return false;
    // The reads above may already have picked up part of the body, so reading goes on from there
    // and not from an empty string.
    out.body = buf.substr(headerEnd + 4);
    while (out.body.size() < contentLength) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out.body.append(chunk, static_cast<size_t>(n));
    }
    // Cuts off bytes past the declared length. Without a Content-Length the body becomes empty.
    out.body.resize(contentLength);
    return true;
}

std::string statusLine(const ServerAction& a) {
    return "HTTP/1.1 " + std::to_string(a.status) + " " + a.reason + "\r\n";
}

std::string extraHeaders(const ServerAction& a) {
    std::string s;
    for (const auto& [n, v] : a.headers) s += n + ": " + v + "\r\n";
    return s;
}

}  // namespace

// Compares exactly against the lowered names and returns the first match. nullopt means the header
// was absent, whereas one sent without a value gives "".
std::optional<std::string> RecordedRequest::header(const std::string& lowerName) const {
    for (const auto& [n, v] : headers) {
        if (n == lowerName) return v;
    }
    return std::nullopt;
}

ServerAction ServerAction::reply(int status, std::string reason, std::string body,
                                 std::vector<std::pair<std::string, std::string>> headers) {
    ServerAction a;
    a.status = status;
    a.reason = std::move(reason);
    a.body = std::move(body);
    a.headers = std::move(headers);
    return a;
}

// Never answers. The worker waits for the server's destruction, and openGate() does not release
// it.
ServerAction ServerAction::stall() {
    ServerAction a;
    a.kind = Kind::Stall;
    return a;
}

ServerAction ServerAction::flood() {
    ServerAction a;
    a.kind = Kind::Flood;
    return a;
}

// Takes the whole body, but serve() sends half of it and keeps the rest until openGate().
ServerAction ServerAction::partial(std::string body) {
    ServerAction a;
    a.kind = Kind::Partial;
    a.body = std::move(body);
    return a;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers can run side by side. getsockname() then
    // reads the chosen number back for url().
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Started last, because the loop uses the listening socket and the pipe straight away.
    // Connections made before it runs wait in the listen backlog.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    {
        // Held just for this block. The workers need the same mutex to finish, so joining them
        // under it would deadlock.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Shutting down wakes workers blocked in recv or send. The descriptors are left open here
        // because each worker closes its own.
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    cv_.notify_all();
    const char byte = 1;
    (void)!::write(wakePipe_[1], &byte, 1);
    // The accept thread is joined first since it is the one that adds workers. After that the
    // vector no longer changes and can be walked without the lock.
    acceptThread_.join();
    for (auto& w : workers_) w.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can inspect it while workers go on recording.
    return requests_;
}

void LoopbackServer::openGate() {
    {
        std::lock_guard lock(mutex_);
        // The gate never closes again, so later partial replies on the same server go through
        // without a pause.
        gateOpen_ = true;
    }
    cv_.notify_all();
}

bool LoopbackServer::waitGateOrStop() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return gateOpen_ || stopping_; });
    // Stopping wins even when the gate is open, so the second half is not sent during shutdown.
    return !stopping_;
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        // Waits on the listening socket and the wake pipe together with no timeout. The byte the
        // destructor writes to the pipe is what ends an idle wait.
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // A connection accepted after the destructor has shut down the known ones would be missed,
        // and its worker could block in recv and hang the join. Checking under the same lock
        // closes it here instead.
        if (stopping_) {
            ::close(fd);
            return;
        }
        connections_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd) {
    RecordedRequest request;
    if (readRequest(fd, request)) {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so a client that has its reply can count on
            // finding its request in requests().
            requests_.push_back(request);
        }
        // Called without the lock and from several workers at once, so a handler that changes
        // shared state has to do its own locking.
        const ServerAction a = handler_(request);
        switch (a.kind) {
            case ServerAction::Kind::Reply:
                sendAll(fd, statusLine(a) + extraHeaders(a) + "Content-Length: " + std::to_string(a.body.size()) +
                                "\r\nConnection: close\r\n\r\n" + a.body);
                break;
            case ServerAction::Kind::Stall: {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return stopping_; });
                break;
            }
            case ServerAction::Kind::Flood: {
                // With no Content-Length, the end of the body is marked by closing the connection,
                // so the client cannot tell the size in advance.
                if (!sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) break;
                const std::string chunk(64 * 1024, 'x');
                for (size_t sent = 0; sent < kMaxFloodBytes; sent += chunk.size()) {
                    if (!sendAll(fd, chunk)) break;
                }
                break;
            }
            case ServerAction::Kind::Partial: {
                // Announces the full size and sends the smaller half first: 5 bytes go out as 2
                // and then 3.
                const size_t half = a.body.size() / 2;
                if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(a.body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + a.body.substr(0, half)))
                    break;
                if (waitGateOrStop()) sendAll(fd, a.body.substr(half));
                break;
            }
        }
    }
    ::shutdown(fd, SHUT_WR);
    std::lock_guard lock(mutex_);
    // Removed and closed under one lock. Otherwise the system could reuse the number for another
    // descriptor, and the destructor would shut that one down.
    std::erase(connections_, fd);
    ::close(fd);
}

// Binds to a port the system picks, notes its number and closes the socket without ever listening,
// so a connection to that port is refused.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace test_http
