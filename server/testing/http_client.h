#pragma once
// A small blocking HTTP/1.1 client for the server's tests and benchmarks: one keep-alive connection
// per object, every call bounded by a timeout. Not thread-safe; use one object per thread.
// Failures (connect, timeout, closed connection) come back in HttpReply::error, never thrown.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace server::testing {

struct HttpReply {
    int status = 0;  // 0 when no answer came
    std::string body;
    std::map<std::string, std::string> headers;  // names lower-case
    std::string error;                           // empty when an answer came
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
public:
    HttpClient(std::string host, std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends one request (Content-Length set from body; none when body is empty and the method is GET)
    // and reads its answer. Reconnects when the server closed the previous connection.
    HttpReply request(const std::string& method, const std::string& target, const std::string& body = {},
                      const HeaderList& headers = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// For hostile requests: connects, sends bytes exactly as given (in pieces, if more than one) and reads
// until the server closes the connection or timeout passes. Returns what was read; timedOut tells
// whether the server was still holding the connection open at the end.
struct RawResult {
    std::string received;
    bool timedOut = false;
    std::string error;
};
RawResult rawExchange(const std::string& host, std::uint16_t port, const std::vector<std::string>& pieces,
                      std::chrono::milliseconds timeout);

// Status code of the first HTTP answer in text, or 0.
int statusOf(const std::string& text);

// A client that sends one request and then reads only the head of the answer (status line and
// headers), byte by byte and with a small receive buffer, so that the body stays with the server
// for as long as this object lives. For tests and benchmarks of what slow readers cost.
class StalledReader {
public:
    // Connects and sends request (raw text); a failure shows as an empty head.
    StalledReader(const std::string& host, std::uint16_t port, const std::string& request);
    ~StalledReader();
    StalledReader(const StalledReader&) = delete;
    StalledReader& operator=(const StalledReader&) = delete;

    // The head up to its blank line; less (or empty) when the server closed or timeout passed first.
    std::string readHead(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
};

}  // namespace server::testing
