#pragma once
// A tiny HTTP/1.1 server on an ephemeral loopback port, for testing the HTTP client: canned
// replies, a reply that stalls, a reply that sends more than any cap, and a reply that stops half
// way until the test opens a gate. One thread accepts; one thread serves each connection; every
// reply closes its connection. Requests are recorded before their reply is sent.
//
// Threads: construct, query and destroy from the test thread; the handler runs on connection
// threads. Destruction unblocks every connection and joins all threads.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_http {

struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    std::optional<std::string> header(const std::string& lowerName) const;
};

struct ServerAction {
    enum class Kind {
        Reply,    // status, reason, headers, body, with Content-Length
        Stall,    // read the request, then send nothing until the server stops
        Flood,    // 200 without Content-Length, then bytes until the client goes away (bounded)
        Partial,  // 200 with Content-Length of body; the first half, then the rest once the gate opens
    };
    Kind kind = Kind::Reply;
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static ServerAction reply(int status, std::string reason, std::string body,
                              std::vector<std::pair<std::string, std::string>> headers = {});
    static ServerAction stall();
    static ServerAction flood();
    static ServerAction partial(std::string body);
};

class LoopbackServer {
public:
    using Handler = std::function<ServerAction(const RecordedRequest&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;
    std::vector<RecordedRequest> requests() const;
    void openGate();

private:
    void acceptLoop();
    void serve(int fd);
    bool waitGateOrStop();

    Handler handler_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool gateOpen_ = false;
    std::vector<RecordedRequest> requests_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::thread acceptThread_;
};

// A loopback port on which nothing listens (bound, then closed), for connection-refused tests.
std::uint16_t closedPort();

}  // namespace test_http
