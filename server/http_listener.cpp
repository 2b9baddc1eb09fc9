#include "server/http_listener.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "net/url_encoding.h"
#include "server/content_decoding.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class Session;

}  // namespace

struct HttpListener::Impl {
    const Router& router;
    HttpListenerOptions options;
    std::string boundAddress;
    std::uint16_t boundPort = 0;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    bool stopped = false;

    // Declared before io: sessions still queued in io unregister themselves while io is destroyed.
    std::mutex sessionsMutex;
    std::condition_variable sessionsGone;
    std::map<std::uint64_t, std::weak_ptr<Session>> sessions;
    std::uint64_t nextSessionId = 0;

    asio::io_context io;
    // Keeps the worker threads in io.run() until stop() has waited for the sessions: without it
    // they could leave as soon as no I/O is pending, and a session's posted close would never run.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor;

    Impl(const Router& r, HttpListenerOptions o)
        : router(r), options(std::move(o)), io(static_cast<int>(options.threads)), acceptor(asio::make_strand(io)) {}

    void accept();
    std::uint64_t registerSession(const std::shared_ptr<Session>& s);
    void unregisterSession(std::uint64_t id);
};

namespace {

std::string methodText(const http::request<http::string_body>& req) { return std::string(req.method_string()); }

// Path without the query, made safe for a log line.
std::string logPath(std::string_view target) {
    const std::size_t q = target.find('?');
    std::string out;
    for (char c : target.substr(0, q)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    return out.empty() ? "-" : out;
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpListener::Impl& owner, tcp::socket socket)
        : owner_(owner),
          stream_(std::move(socket)),
          idleTimer_(stream_.get_executor()),
          buffer_(owner.options.maxHeaderBytes + 2 * kBodyReadBytes) {
        beast::error_code ec;
        stream_.socket().set_option(tcp::no_delay(true), ec);  // answers are written whole; do not hold them back
        const auto remote = stream_.socket().remote_endpoint(ec);
        if (!ec) {
            remoteAddress_ = remote.address().to_string();
            fromLoopback_ = remote.address().is_loopback();
        }
    }
    ~Session() { owner_.unregisterSession(id_); }

    void start(std::uint64_t id) {
        id_ = id;
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->waitForRequest(); });
    }

    // Any thread: closes the connection, on its strand, if it is between requests. A request in
    // flight finishes and its answer carries "Connection: close".
    void postStop() {
        // Weak: a queued close must not be what keeps a finished session alive.
        asio::post(stream_.get_executor(), [weak = weak_from_this()] {
            if (auto self = weak.lock(); self && self->idle_) self->close();
        });
    }

private:
    void waitForRequest() {
        if (owner_.stopping) return close();
        if (buffer_.size() > 0) return readHeader();  // a pipelined request is already here
        idle_ = true;
        idleTimer_.expires_after(owner_.options.idleTimeout);
        idleTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec && self->idle_) self->close();
        });
        stream_.socket().async_wait(tcp::socket::wait_read,
                                    asio::bind_executor(stream_.get_executor(), [self = shared_from_this()](
                                                                                    beast::error_code ec) {
                                        self->idle_ = false;
                                        self->idleTimer_.cancel();
                                        if (ec || !self->stream_.socket().is_open()) return self->close();
                                        self->readHeader();
                                    }));
    }

    void readHeader() {
        started_ = std::chrono::steady_clock::now();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(owner_.options.maxHeaderBytes));
        // The route, known only once the header is in, sets the real body limit; until then the
        // header parse must not judge the Content-Length.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(owner_.options.requestDeadline);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return fail(431, "request headers too large");
        if (ec == beast::error::timeout) return cutOff();
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted)
            return close();
        if (ec) return fail(400, "malformed request");

        auto& req = parser_->get();
        const std::string target(req.target());
        const std::string path = target.substr(0, target.find('?'));
        route_ = owner_.router.find(methodText(req), path);
        if (!route_) {
            if (owner_.router.hasPath(path)) return fail(405, "method not allowed");
            return fail(404, "not found");
        }
        if (const auto length = parser_->content_length(); length && *length > route_->maxBody)
            return fail(413, "request body too large");
        parser_->body_limit(route_->maxBody);
        // A large body may take longer than the header deadline on a slow link, but only as long as
        // it keeps arriving at the minimum rate; the route's limit bounds how long that can be.
        const std::uint64_t bodyBytes = parser_->content_length().value_or(route_->maxBody);
        if (bodyBytes > 0 && owner_.options.minBodyBytesPerSecond > 0)
            stream_.expires_after(owner_.options.requestDeadline +
                                  std::chrono::milliseconds(bodyBytes * 1000 / owner_.options.minBodyBytesPerSecond));
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
            http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code wec, std::size_t) {
                if (wec) return self->close();
                self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody() {
        // Beast sizes each read by the buffer's spare capacity (at least 512 bytes). The parser
        // consumes what arrives, so without room here a large body comes in 512-byte reads, each a
        // system call, a timer reset and a hand-off: a 4 MB upload took 0.4 s.
        if (buffer_.capacity() < kBodyReadBytes) buffer_.reserve(kBodyReadBytes);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec) {
        if (ec == http::error::body_limit || ec == http::error::buffer_overflow)
            return fail(413, "request body too large");
        if (ec == beast::error::timeout) return cutOff();
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset)
            return close();
        if (ec) return fail(400, "malformed request");
        handle();
    }

    void handle() {
        auto& req = parser_->get();
        Request request;
        request.method = methodText(req);
        request.target = std::string(req.target());
        const std::size_t q = request.target.find('?');
        request.path = request.target.substr(0, q);
        if (q != std::string::npos) request.rawQuery = request.target.substr(q + 1);
        for (const auto& field : req) {
            std::string name(field.name_string());
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            auto [it, inserted] = request.headers.emplace(name, std::string(field.value()));
            if (!inserted) it->second += ", " + std::string(field.value());
        }
        request.body = std::move(req.body());
        request.remoteAddress = remoteAddress_;
        request.fromLoopback = fromLoopback_;

        Response response;
        auto query = net::formDecode(request.rawQuery);
        const DecodeStatus decoded =
            decodeContent(request.header("content-encoding"), request.body, route_->maxBody);
        if (!query) {
            response = Response::text(400, "malformed query string\n");
        } else if (decoded == DecodeStatus::tooLarge) {
            response = Response::text(413, "request body too large\n");
        } else if (decoded == DecodeStatus::unsupported) {
            response = Response::text(415, "unsupported Content-Encoding\n");
        } else if (decoded == DecodeStatus::malformed) {
            response = Response::text(400, "malformed compressed body\n");
        } else {
            request.query = std::move(*query);
            try {
                response = route_->handler(request);
            } catch (const std::exception&) {
                response = Response::text(500, "internal error\n");
            }
        }
        keepAlive_ = req.keep_alive() && !owner_.stopping;
        send(std::move(response), request.method, request.target);
    }

    void send(Response response, const std::string& method, const std::string& target) {
        auto res = std::make_shared<http::response<http::string_body>>();
        res->version(11);
        res->result(static_cast<unsigned>(response.status));
        res->set(http::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers) res->set(name, value);
        res->body() = std::move(response.body);
        res->keep_alive(keepAlive_);
        res->prepare_payload();
        const std::size_t bytes = res->body().size();
        logLine(method, target, response.status, bytes);
        stream_.expires_after(owner_.options.requestDeadline);
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (!ec && self->linger_) return self->drainThenClose();
            if (ec || !self->keepAlive_) return self->close();
            self->stream_.expires_never();
            self->waitForRequest();
        });
    }

    // Answers a request the listener refuses and closes the connection afterwards (the rest of the
    // request is not read).
    void fail(int status, const char* reason) {
        keepAlive_ = false;
        linger_ = true;
        std::string method = "-", target = "-";
        if (parser_ && parser_->is_header_done()) {
            method = methodText(parser_->get());
            target = std::string(parser_->get().target());
        }
        send(Response::text(status, std::string(reason) + "\n"), method, target);
    }

    void cutOff() {
        std::string method = "-", target = "-";
        if (parser_ && parser_->is_header_done()) {
            method = methodText(parser_->get());
            target = std::string(parser_->get().target());
        }
        logLine(method, target, 408, 0);
        close();
    }

    void logLine(const std::string& method, const std::string& target, int status, std::size_t bytes) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
        char tail[64];
        std::snprintf(tail, sizeof tail, " %d %zu %.2fms", status, bytes, ms);
        owner_.options.log(method + " " + logPath(target) + tail);
    }

    // After refusing a request whose rest is still arriving: stop sending, read and drop what the
    // client still sends for a short while, then close. Closing at once would make the kernel reset
    // the connection, and the client could lose the answer.
    void drainThenClose() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(std::min<std::chrono::milliseconds>(owner_.options.requestDeadline,
                                                                  std::chrono::seconds(2)));
        drain();
    }

    void drain() {
        if (drained_ > kMaxDrainBytes) return close();
        stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained_ += n;
            if (ec) return self->close();
            self->drain();
        });
    }

    void close() {
        idleTimer_.cancel();
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    HttpListener::Impl& owner_;
    beast::tcp_stream stream_;
    asio::steady_timer idleTimer_;
    // Bounded: Beast limits chunk data but not a chunk-size line or trailers, which would
    // otherwise collect here without end. A request that overflows it is refused.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    const Route* route_ = nullptr;
    std::string remoteAddress_;
    bool fromLoopback_ = false;
    bool idle_ = false;
    bool keepAlive_ = false;
    bool linger_ = false;
    static constexpr std::size_t kMaxDrainBytes = 64u << 20;
    static constexpr std::size_t kBodyReadBytes = 64u << 10;
    std::size_t drained_ = 0;
    std::array<char, 16 * 1024> scratch_{};
    std::uint64_t id_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace

void HttpListener::Impl::accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!acceptor.is_open() || stopping) return;
            return accept();  // e.g. too many open files: keep serving the others
        }
        if (stopping) return;
        auto session = std::make_shared<Session>(*this, std::move(socket));
        session->start(registerSession(session));
        accept();
    });
}

std::uint64_t HttpListener::Impl::registerSession(const std::shared_ptr<Session>& s) {
    std::lock_guard lock(sessionsMutex);
    const std::uint64_t id = ++nextSessionId;
    sessions.emplace(id, s);
    return id;
}

void HttpListener::Impl::unregisterSession(std::uint64_t id) {
    std::lock_guard lock(sessionsMutex);
    sessions.erase(id);
    if (sessions.empty()) sessionsGone.notify_all();
}

HttpListener::HttpListener(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpListener::~HttpListener() { stop(); }

std::unique_ptr<HttpListener> HttpListener::start(const Router& router, HttpListenerOptions options,
                                                  std::string& error) {
    if (options.threads == 0) options.threads = 1;
    if (!options.log) options.log = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); };
    auto impl = std::make_unique<Impl>(router, std::move(options));
    beast::error_code ec;
    const auto address = asio::ip::make_address(impl->options.address, ec);
    if (ec) {
        error = "invalid listen address \"" + impl->options.address + "\"";
        return nullptr;
    }
    const tcp::endpoint endpoint(address, impl->options.port);
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + impl->options.address + ":" + std::to_string(impl->options.port) + ": " +
                ec.message();
        return nullptr;
    }
    const auto local = impl->acceptor.local_endpoint(ec);
    impl->boundAddress = local.address().to_string();
    impl->boundPort = local.port();
    impl->work.emplace(impl->io.get_executor());
    impl->accept();
    for (unsigned i = 0; i < impl->options.threads; ++i)
        impl->threads.emplace_back([io = &impl->io] { io->run(); });
    return std::make_unique<HttpListener>(Key{}, std::move(impl));
}

std::uint16_t HttpListener::port() const { return impl_->boundPort; }
const std::string& HttpListener::address() const { return impl_->boundAddress; }

void HttpListener::stop() {
    Impl& s = *impl_;
    if (s.stopped) return;
    s.stopped = true;
    s.stopping = true;
    asio::post(s.acceptor.get_executor(), [&s] {
        beast::error_code ec;
        s.acceptor.close(ec);
    });
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard lock(s.sessionsMutex);
        for (auto& [id, weak] : s.sessions)
            if (auto session = weak.lock()) live.push_back(std::move(session));
    }
    for (auto& session : live) session->postStop();
    live.clear();
    {
        std::unique_lock lock(s.sessionsMutex);
        s.sessionsGone.wait_for(lock, s.options.stopGrace, [&s] { return s.sessions.empty(); });
    }
    s.work.reset();
    s.io.stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
}

}  // namespace server
