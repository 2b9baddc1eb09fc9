/*
 * Talks HTTP to a server over plain TCP in three ways. The client sends requests over a kept-alive
 * connection and repeats a request once if the reused connection turns out closed. The raw
 * exchange writes given byte pieces as they are and collects what comes back until the connection
 * ends or time runs out; statusOf() can read the code from such text. The stalled reader sends a
 * request and then leaves the answer unread, except for the head when asked.
 */
#include "server/testing/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "base/ascii.h"

namespace server::testing {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
}  // namespace

struct HttpClient::Impl {
    std::string host;
    std::uint16_t port;
    std::chrono::milliseconds timeout;
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;

    bool connect(std::string& error) {
        stream.emplace(io);
        beast::error_code ec;
        const tcp::endpoint endpoint(asio::ip::make_address(host, ec), port);
        if (ec) {
            error = "bad host";
            return false;
        }
        // expires_after() covers only asynchronous operations, so even this blocking call goes
        // through async_connect and io.run(). io.restart() is needed because a context whose run()
        // has finished would return at once the next time.
        stream->expires_after(timeout);
        stream->async_connect(endpoint, [&](beast::error_code e) { ec = e; });
        io.restart();
        io.run();
        if (ec) {
            error = "connect: " + ec.message();
            stream.reset();
            return false;
        }
        stream->socket().set_option(tcp::no_delay(true), ec);
        // Bytes left over from an earlier connection would otherwise be parsed as the start of the
        // next response.
        buffer.clear();
        return true;
    }

    HttpReply once(const std::string& method, const std::string& target, const std::string& body,
                   const HeaderList& headers, bool& retryable) {
        HttpReply reply;
        retryable = false;
        http::request<http::string_body> req;
        req.method_string(method);
        req.target(target);
        req.version(11);
        req.set(http::field::host, host + ":" + std::to_string(port));
        for (const auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        // An empty POST thus carries Content-Length: 0, while a GET without a body gets no length
        // field here.
        if (!body.empty() || method != "GET") req.prepare_payload();
        req.keep_alive(true);

        beast::error_code ec;
        stream->expires_after(timeout);
        http::async_write(*stream, req, [&](beast::error_code e, std::size_t) { ec = e; });
        io.restart();
        io.run();
        if (ec) {
            retryable = true;
            reply.error = "write: " + ec.message();
            return reply;
        }
        http::response_parser<http::string_body> parser;
        // 64u << 20 is 67,108,864 bytes; a longer body makes the read fail.
        parser.body_limit(64u << 20);
        stream->expires_after(timeout);
        http::async_read(*stream, buffer, parser, [&](beast::error_code e, std::size_t) { ec = e; });
        io.restart();
        io.run();
        if (ec) {
            // end_of_stream means the connection closed before a byte of the response came. A
            // reply cut off midway or a timeout gives another error and is not retried.
            retryable = ec == http::error::end_of_stream || ec == asio::error::connection_reset;
            reply.error = "read: " + ec.message();
            stream.reset();
            return reply;
        }
        auto res = parser.release();
        reply.status = static_cast<int>(res.result_int());
        reply.body = std::move(res.body());
        // Look-ups in reply.headers need lower-case names. A field sent twice, such as Set-Cookie,
        // keeps only its last value.
        for (const auto& f : res)
            reply.headers[base::asciiLowered(std::string_view(f.name_string().data(), f.name_string().size()))] =
                std::string(f.value());
        if (!res.keep_alive()) stream.reset();
        return reply;
    }
};

HttpClient::HttpClient(std::string host, std::uint16_t port, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>()) {
    impl_->host = std::move(host);
    impl_->port = port;
    impl_->timeout = timeout;
}

HttpClient::~HttpClient() = default;

HttpReply HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                              const HeaderList& headers) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = !impl_->stream;
        if (fresh) {
            HttpReply failed;
            if (!impl_->connect(failed.error)) return failed;
        }
        bool retryable = false;
        HttpReply reply = impl_->once(method, target, body, headers, retryable);
        // A failure on a fresh connection can't come from reusing a closed one, so it is returned
        // as it is.
        if (reply.error.empty() || !retryable || fresh) return reply;
        impl_->stream.reset();  // the server closed a kept-alive connection: try once on a new one
    }
    HttpReply failed;
    failed.error = "no answer";
    return failed;
}

RawResult rawExchange(const std::string& host, std::uint16_t port, const std::vector<std::string>& pieces,
                      std::chrono::milliseconds timeout) {
    RawResult result;
    asio::io_context io;
    tcp::socket socket(io);
    beast::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(host, ec), port);
    socket.connect(endpoint, ec);
    if (ec) {
        result.error = "connect: " + ec.message();
        return result;
    }
    for (const auto& piece : pieces) {
        asio::write(socket, asio::buffer(piece), ec);
        if (ec) break;  // the server may close early (e.g. after a 413); read what it answered
    }
    asio::steady_timer timer(io);
    // The timer starts after the writes, so timeout bounds only the reading. Cancelling it ends
    // the wait with an error, which is why timedOut stays false when the server closes first.
    timer.expires_after(timeout);
    timer.async_wait([&](beast::error_code e) {
        if (!e) {
            result.timedOut = true;
            beast::error_code ignored;
            socket.cancel(ignored);
        }
    });
    char chunk[4096];
    std::function<void()> readMore = [&] {
        socket.async_read_some(asio::buffer(chunk), [&](beast::error_code e, std::size_t n) {
            result.received.append(chunk, n);
            if (e) {
                timer.cancel();
                return;
            }
            readMore();
        });
    };
    readMore();
    io.run();
    return result;
}

int statusOf(const std::string& text) {
    if (text.rfind("HTTP/1.", 0) != 0 || text.size() < 12) return 0;
    int status = 0;
    // In "HTTP/1.1 404 Not Found" the digits sit at 9 to 11, and status goes 4, 40, 404.
    for (std::size_t i = 9; i < 12; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        status = status * 10 + (text[i] - '0');
    }
    return status;
}

StalledReader::StalledReader(const std::string& host, std::uint16_t port, const std::string& request) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int small = 4096;  // set before connecting, so the window the server sees stays small
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The whole request must leave in one send; a partial one counts as failure. fd_ then becomes
    // -1, which readHead() and the destructor check.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd_);
        fd_ = -1;
    }
}

StalledReader::~StalledReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::string StalledReader::readHead(std::chrono::milliseconds timeout) {
    std::string head;
    if (fd_ < 0) return head;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reads byte by byte so that nothing past the blank line is taken and the body stays in the
    // socket.
    while (head.size() < 64 * 1024 && !head.ends_with("\r\n\r\n")) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // The deadline covers the whole head, so slow single bytes don't extend it. A wait of zero
        // or less must be caught before poll(), which takes a negative timeout as forever. The
        // part read so far is returned.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c = 0;
        if (::recv(fd_, &c, 1, 0) != 1) break;
        head.push_back(c);
    }
    return head;
}

}  // namespace server::testing
