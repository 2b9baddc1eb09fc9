// The listener on its own, with a router of a few routes: who gets a connection slot when clients are
// slow or many, how request bodies are held, and how request framing is judged.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http_listener.h"
#include "server/router.h"
#include "server/testing/http_client.h"
#include "tests/support/temp_dir.h"

namespace server::test {
namespace {

using server::testing::HttpClient;
using server::testing::rawExchange;
using server::testing::statusOf;
using ::testing::HasSubstr;

// How long a wait for the server may last before the test gives up. Passing runs end as soon as
// the server has done what is waited for; the bound only keeps a broken server from hanging the test.
constexpr std::chrono::seconds kBound{20};

// A connection from a chosen loopback source address (any of 127.0.0.0/8 reaches the listener), so
// that one test can be several clients. Blocking sends; reads bounded by a timeout.
class RawConnection {
public:
    RawConnection(const std::string& source, std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    void send(const std::string& bytes) {
        if (connected_) (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // What arrives until the server closes, the text holds a whole head, or timeout passes.
    std::string readHead(std::chrono::milliseconds timeout) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (got.find("\r\n\r\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char chunk[1024];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// What the upload route saw of the last body it was given.
struct SeenBody {
    std::uint64_t size = 0;
    bool inFile = false;
    std::string text;
};

class ListenerTest : public ::testing::Test {
protected:
    ListenerTest() {
        router_.add("GET", "/healthz", 0, [](const Request&) { return Response::text(200, "ok\n"); });
        router_.add("POST", "/upload", 16u << 20, [this](const Request& request) {
            std::lock_guard lock(mutex_);
            seen_ = {request.body.size(), request.body.file() != nullptr, request.body.text()};
            return Response::text(200, "got " + std::to_string(request.body.size()) + "\n");
        });
        options_.bodyFolder = folder_.path() / "request-bodies";
        options_.log = [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            log_.emplace_back(line);
        };
    }

    void start() {
        auto listener = HttpListener::start(router_, options_);
        ASSERT_TRUE(listener) << listener.error().message;
        listener_ = std::move(listener).value();
    }
    std::uint16_t port() const { return listener_->port(); }
    SeenBody seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t logLinesWith(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& line : log_) n += line.find(text) != std::string::npos;
        return n;
    }
    // Polls cond until it holds or kBound passes; whether it held.
    template <class Cond>
    bool eventually(Cond cond) {
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }

    testsupport::TempDir folder_{"listener"};
    Router router_;
    HttpListenerOptions options_;
    std::mutex mutex_;
    SeenBody seen_;
    std::vector<std::string> log_;
    std::unique_ptr<HttpListener> listener_;  // last: it logs into the members above until it stops
};

std::string uploadHead(const std::string& extraFields) {
    return "POST /upload HTTP/1.1\r\nHost: x\r\n" + extraFields + "\r\n";
}

// 256 clients from eight addresses each announce a 16 MiB upload and send one byte of it. They may
// take the slots not kept for small requests, no more; fresh clients are still served at once.
TEST_F(ListenerTest, SlowUploadersLeaveSlotsForFreshClients) {
    options_.rateWindow = std::chrono::seconds(600);  // what is tested here holds before any cut
    start();
    constexpr int kSlow = 256;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<RawConnection>("127.0.0." + std::to_string(2 + i / 32), port()));
        ASSERT_TRUE(slow.back()->connected()) << i;
        slow.back()->send(uploadHead("Content-Length: 16777216\r\n") + "x");
    }
    const std::size_t admitted = options_.maxConnections - options_.reservedSmallSlots;
    ASSERT_TRUE(eventually([&] {
        return listener_->stats().largeBodiesInFlight == admitted &&
               logLinesWith("POST /upload 503") == kSlow - admitted;
    })) << listener_->stats().largeBodiesInFlight;
    // Each probe is a new connection that must be answered within a second.
    constexpr int kProbes = 20;
    int served = 0;
    for (int i = 0; i < kProbes; ++i)
        served += HttpClient("127.0.0.1", port(), std::chrono::seconds(1)).request("GET", "/healthz").status == 200;
    EXPECT_EQ(served, kProbes);
    // A small upload is a small request too.
    EXPECT_EQ(HttpClient("127.0.0.1", port(), std::chrono::seconds(1)).request("POST", "/upload", "small").status, 200);
    EXPECT_EQ(listener_->stats().largeBodiesInFlight, admitted);
    slow.clear();
}

TEST_F(ListenerTest, ConnectionsFromOneAddressAreCapped) {
    options_.maxConnectionsPerAddress = 2;
    start();
    HttpClient first("127.0.0.1", port());
    HttpClient second("127.0.0.1", port());
    ASSERT_EQ(first.request("GET", "/healthz").status, 200);  // both stay open (keep-alive)
    ASSERT_EQ(second.request("GET", "/healthz").status, 200);
    const std::string get = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    RawConnection third("127.0.0.1", port());
    third.send(get);
    const std::string refused = third.readHead(kBound);
    EXPECT_EQ(statusOf(refused), 503);
    EXPECT_THAT(refused, HasSubstr("Retry-After"));
    RawConnection other("127.0.0.2", port());
    other.send(get);
    EXPECT_EQ(statusOf(other.readHead(kBound)), 200);
    EXPECT_EQ(first.request("GET", "/healthz").status, 200);
}

// A request that trickles is cut off after a window or two, long before its deadlines: the header,
// a declared body, a chunked body.
TEST_F(ListenerTest, ARequestBelowTheRunningRateIsCutOff) {
    options_.requestDeadline = std::chrono::seconds(60);
    options_.rateWindow = std::chrono::milliseconds(100);
    options_.minBytesPerWindow = 64;
    start();
    const std::vector<std::string> trickles = {
        "POST /upload HTTP/1.1\r\nHost: x\r\n",
        uploadHead("Content-Length: 1000000\r\n") + "0123456789",
        uploadHead("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n",
    };
    for (const auto& trickle : trickles) {
        const auto r = rawExchange("127.0.0.1", port(), {trickle}, kBound);
        EXPECT_FALSE(r.timedOut) << trickle;
        EXPECT_EQ(r.received, "") << trickle;
    }
    EXPECT_EQ(logLinesWith(" 408 "), trickles.size());
    // A request that comes at once is not affected, nor is a large body sent at full speed.
    HttpClient client("127.0.0.1", port());
    EXPECT_EQ(client.request("POST", "/upload", std::string(4u << 20, 'b')).status, 200);
    EXPECT_EQ(seen().size, 4u << 20);
}

// Small bodies stay in memory; larger ones, declared or chunked, go to a file that has no name in
// the body folder, which holds nothing once the request is done. Leftovers of a crash are swept.
TEST_F(ListenerTest, LargeBodiesAreHeldInUnnamedFiles) {
    options_.memoryBodyBytes = 1024;
    std::filesystem::create_directories(options_.bodyFolder);
    std::ofstream(options_.bodyFolder / "body-123-4") << "left by a crash";
    std::ofstream(options_.bodyFolder / "keep.txt") << "not ours";
    start();
    EXPECT_FALSE(std::filesystem::exists(options_.bodyFolder / "body-123-4"));
    EXPECT_TRUE(std::filesystem::exists(options_.bodyFolder / "keep.txt"));
    std::filesystem::remove(options_.bodyFolder / "keep.txt");

    std::string large;
    for (int i = 0; large.size() < 300000; ++i) large += std::to_string(i) + ",";
    struct Case {
        std::string name;
        std::vector<std::string> pieces;
        std::string body;
        bool inFile;
    };
    const std::string chunked = uploadHead("Transfer-Encoding: chunked\r\nConnection: close\r\n") + "400\r\n" + large.substr(0, 1024) +
                                "\r\n" + "1\r\n" + large.substr(1024, 1) + "\r\n0\r\n\r\n";
    const std::vector<Case> cases = {
        {"small", {uploadHead("Content-Length: 1024\r\nConnection: close\r\n") + large.substr(0, 1024)},
         large.substr(0, 1024), false},
        {"declared", {uploadHead("Content-Length: " + std::to_string(large.size()) + "\r\nConnection: close\r\n"),
                      large.substr(0, 1000), large.substr(1000)},
         large, true},
        {"chunked past the bound", {chunked}, large.substr(0, 1025), true},
    };
    for (const auto& c : cases) {
        const auto r = rawExchange("127.0.0.1", port(), c.pieces, kBound);
        EXPECT_EQ(statusOf(r.received), 200) << c.name << r.received;
        const SeenBody body = seen();
        EXPECT_EQ(body.size, c.body.size()) << c.name;
        EXPECT_EQ(body.inFile, c.inFile) << c.name;
        EXPECT_TRUE(body.text == c.body) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(options_.bodyFolder)) << c.name;
    }
}

// Request framing as RFC 9112 has it: Transfer-Encoding must end in chunked and may not come with
// Content-Length; codings other than chunked are not supported on requests.
TEST_F(ListenerTest, TransferEncodingIsJudgedStrictly) {
    start();
    const std::string chunkedHello = "5\r\nhello\r\n0\r\n\r\n";
    struct Case {
        std::string fields;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"Transfer-Encoding: chunked\r\n", chunkedHello, 200},
        {"Transfer-Encoding: Chunked\r\n", chunkedHello, 200},
        {"Transfer-Encoding: chunked, identity\r\nContent-Length: 5\r\n", "hello", 400},
        {"Transfer-Encoding: chunked, identity\r\n", "hello", 400},
        {"Transfer-Encoding: identity\r\n", "hello", 400},
        {"Transfer-Encoding: xchunked\r\n", chunkedHello, 400},
        {"Transfer-Encoding: chunked;x=1\r\n", chunkedHello, 200},  // a parameter does not change the coding
        {"Transfer-Encoding: chunked, chunked\r\n", chunkedHello, 400},
        {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", chunkedHello, 400},
        {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", chunkedHello, 400},
        {"Transfer-Encoding: gzip, chunked\r\n", chunkedHello, 501},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", chunkedHello, 501},
        {"Transfer-Encoding: xchunked, chunked\r\n", chunkedHello, 501},
    };
    for (const auto& c : cases) {
        const auto r = rawExchange("127.0.0.1", port(), {uploadHead(c.fields + "Connection: close\r\n") + c.body}, kBound);
        EXPECT_EQ(statusOf(r.received), c.status) << c.fields;
        if (c.status == 200) {
            EXPECT_EQ(seen().text, "hello") << c.fields;
        }
    }
    const auto old = rawExchange(
        "127.0.0.1", port(), {"POST /upload HTTP/1.0\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedHello}, kBound);
    EXPECT_EQ(statusOf(old.received), 400);
}

}  // namespace
}  // namespace server::test
