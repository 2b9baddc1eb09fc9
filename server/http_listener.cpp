#include "server/http_listener.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional/optional.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "net/url_encoding.h"
#include "server/content_decoding.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class Session;

std::vector<std::unique_ptr<asio::io_context>> makeContexts(unsigned count) {
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    // One thread runs each: the hint lets Asio skip the locking a shared context needs.
    for (unsigned i = 0; i < count; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    return contexts;
}

}  // namespace

struct HttpListener::Impl {
    const Router& router;
    HttpListenerOptions options;
    std::string boundAddress;
    std::uint16_t boundPort = 0;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    bool stopped = false;

    // Declared before the contexts: sessions still queued in them unregister themselves, and
    // refused connections give back their count, while the contexts are destroyed.
    std::mutex sessionsMutex;
    std::condition_variable sessionsGone;
    std::map<std::uint64_t, std::weak_ptr<Session>> sessions;
    std::uint64_t nextSessionId = 0;
    std::atomic<std::size_t> refusing{0};
    std::atomic<std::uint64_t> replyBytesHeld{0};
    std::atomic<std::uint64_t> peakReplyBytesHeld{0};
    // Admission, under sessionsMutex: the slots sessions hold (one each until they end or only
    // linger after a refusal), per client address, and how many read a large body now.
    std::size_t slotsHeld = 0;
    std::map<std::string, std::size_t> slotsByAddress;
    std::size_t largeBodies = 0;

    // One context per worker thread. A connection stays on the context it was accepted into, so
    // its steps never hand over between threads: with a shared context each step woke another
    // thread, and eight threads served fewer requests than two. The acceptor has a context and
    // thread of its own, so that a handler that blocks never holds up new connections.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    asio::io_context acceptContext{1};
    std::size_t nextContext = 0;  // used by the accepting thread only
    // Keep the threads in run() until stop() has waited for the sessions: without them they could
    // leave as soon as no I/O is pending, and a session's posted close would never run.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{acceptContext};

    Impl(const Router& r, HttpListenerOptions o)
        : router(r), options(std::move(o)), contexts(makeContexts(options.threads)) {}

    void accept();
    void refuse(tcp::socket socket);
    void unregisterSession(std::uint64_t id);
    void holdReplyBytes(std::uint64_t bytes) {
        const std::uint64_t now = replyBytesHeld.fetch_add(bytes) + bytes;
        std::uint64_t peak = peakReplyBytesHeld.load();
        while (now > peak && !peakReplyBytesHeld.compare_exchange_weak(peak, now)) {
        }
    }
    void dropReplyBytes(std::uint64_t bytes) { replyBytesHeld.fetch_sub(bytes); }
    // A slot for a new connection from address, or false when the caps are reached.
    bool takeSlot(const std::string& address);
    void giveBackSlot(const std::string& address);
    // Whether a large body may be read now; true counts it until giveBackLargeBody().
    bool takeLargeBody();
    void giveBackLargeBody();
};

namespace {

std::string methodText(const http::request_header<>& req) { return std::string(req.method_string()); }

// Path without the query, made safe for a log line.
std::string logPath(std::string_view target) {
    const std::size_t q = target.find('?');
    std::string out;
    for (char c : target.substr(0, q)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    return out.empty() ? "-" : out;
}

void logLine(const HttpListenerOptions& options, const std::string& method, const std::string& target, int status,
             std::uint64_t bytes, std::chrono::steady_clock::time_point started) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char tail[64];
    std::snprintf(tail, sizeof tail, " %d %llu %.2fms", status, static_cast<unsigned long long>(bytes), ms);
    options.log(method + " " + logPath(target) + tail);
}

// The bytes of a message's fields as they travel ("Name: value\r\n").
std::size_t fieldBytes(const http::request_header<>& req) {
    std::size_t n = 0;
    for (const auto& field : req) n += field.name_string().size() + field.value().size() + 4;
    return n;
}

// Replies with these statuses carry no body and no Content-Length.
bool statusHasBody(int status) { return status >= 200 && status != 204 && status != 304; }

// The status line and header fields of a reply as they travel, ending with the empty line.
// contentLength is empty for a status without a body. A field whose name or value holds a line
// break (or whose name is not a token) is left out: it could otherwise start a field of its own.
std::string replyHead(const Response& response, std::optional<std::uint64_t> contentLength, bool keepAlive) {
    std::string head;
    head.reserve(192);
    head += "HTTP/1.1 ";
    head += std::to_string(response.status);
    head += ' ';
    const auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
    head.append(reason.data(), reason.size());
    head += "\r\n";
    auto field = [&head](std::string_view name, std::string_view value) {
        if (name.empty() || name.find_first_of("\r\n: \t") != std::string_view::npos ||
            value.find_first_of("\r\n") != std::string_view::npos)
            return;
        head.append(name);
        head += ": ";
        head.append(value);
        head += "\r\n";
    };
    if (contentLength) field("Content-Type", response.contentType);
    for (const auto& [name, value] : response.headers) field(name, value);
    if (contentLength) field("Content-Length", std::to_string(*contentLength));
    if (!keepAlive) field("Connection", "close");
    head += "\r\n";
    return head;
}

constexpr std::size_t kMaxDrainBytes = 64u << 20;
constexpr std::size_t kBodyReadBytes = 64u << 10;
constexpr std::size_t kFilePieceBytes = 64u << 10;

// A file for one request body that no other process can open: unnamed from the start where the
// file system allows, else named and unlinked at once ("body-" files are what a crash in between
// leaves; the listener removes them at start). -1 on failure.
int openUnnamedFile(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
    const int anonymous = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (anonymous >= 0) return anonymous;
#endif
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto path = folder / ("body-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(path.c_str());
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void sweepBodyFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->path().filename().string().rfind("body-", 0) == 0) std::filesystem::remove(it->path(), ignored);
    }
}

// A request body as the parser hands it over: in memory up to a bound, then in an unnamed file.
// Nothing is reserved for a declared length, so a header that only announces a size costs nothing
// until the bytes come.
struct SpillBody {
    class value_type {
    public:
        value_type() = default;
        value_type(value_type&& other) noexcept
            : folder_(other.folder_),
              memoryBytes_(other.memoryBytes_),
              memory_(std::move(other.memory_)),
              fd_(std::exchange(other.fd_, -1)),
              size_(other.size_),
              failed_(other.failed_) {}
        value_type& operator=(value_type&& other) noexcept {
            if (this != &other) {
                closeFile();
                folder_ = other.folder_;
                memoryBytes_ = other.memoryBytes_;
                memory_ = std::move(other.memory_);
                fd_ = std::exchange(other.fd_, -1);
                size_ = other.size_;
                failed_ = other.failed_;
            }
            return *this;
        }
        ~value_type() { closeFile(); }

        // folder must outlive the body; null keeps every byte in memory.
        void configure(const std::filesystem::path* folder, std::size_t memoryBytes) {
            folder_ = folder && !folder->empty() ? folder : nullptr;
            memoryBytes_ = memoryBytes;
        }
        std::uint64_t size() const { return size_; }
        bool failed() const { return failed_; }  // the file could not be made or written

        bool append(const char* data, std::size_t n) {
            if (fd_ < 0 && (!folder_ || memory_.size() + n <= memoryBytes_)) {
                memory_.append(data, n);
                size_ += n;
                return true;
            }
            if (fd_ < 0) {
                fd_ = openUnnamedFile(*folder_);
                if (fd_ < 0 || !writeAll(memory_.data(), memory_.size())) return fail();
                std::string().swap(memory_);
            }
            if (!writeAll(data, n)) return fail();
            size_ += n;
            return true;
        }

        // The body for the handler; the file, if any, passes to it.
        base::Result<RequestBody> take() {
            if (fd_ < 0) return RequestBody(std::move(memory_));
            auto file = FileBody::adopt(std::exchange(fd_, -1));
            if (!file) return file.error();
            return RequestBody::inFile(std::move(file).value());
        }

    private:
        bool writeAll(const char* data, std::size_t n) {
            while (n > 0) {
                const ssize_t w = ::write(fd_, data, n);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return false;
                data += w;
                n -= static_cast<std::size_t>(w);
            }
            return true;
        }
        bool fail() {
            failed_ = true;
            closeFile();
            return false;
        }
        void closeFile() {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }

        const std::filesystem::path* folder_ = nullptr;
        std::size_t memoryBytes_ = 0;
        std::string memory_;
        int fd_ = -1;
        std::uint64_t size_ = 0;
        bool failed_ = false;
    };

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
            std::size_t n = 0;
            for (const auto buffer : beast::buffers_range_ref(buffers)) {
                if (!body_.append(static_cast<const char*>(buffer.data()), buffer.size())) {
                    ec = beast::error_code(ENOSPC, beast::system_category());
                    return n;
                }
                n += buffer.size();
            }
            ec = {};
            return n;
        }
        void finish(beast::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};

// What a request's Transfer-Encoding allows: its fields' codings, read as RFC 9112 asks. Only
// chunked is understood, and it must come last.
enum class Framing { length, chunked, bad, unsupported };

Framing transferFraming(const http::request_header<>& req) {
    std::vector<std::string> codings;
    bool present = false;
    for (const auto& field : req) {
        if (field.name() != http::field::transfer_encoding) continue;
        present = true;
        std::string_view list(field.value().data(), field.value().size());
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            std::string_view item = list.substr(0, comma);
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            item = item.substr(0, item.find(';'));  // parameters do not change which coding it is
            while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
            if (!item.empty()) codings.push_back(base::asciiLowered(item));
        }
    }
    if (!present) return Framing::length;
    // The length could be read two ways: refused, never guessed (request smuggling).
    if (codings.empty() || req.count(http::field::content_length) > 0 || req.version() < 11) return Framing::bad;
    if (codings.back() != "chunked") return Framing::bad;
    for (std::size_t i = 0; i + 1 < codings.size(); ++i)
        if (codings[i] == "chunked") return Framing::bad;  // chunked may be applied once only
    return codings.size() == 1 ? Framing::chunked : Framing::unsupported;
}

// A connection over the cap: it is told so and closed, without its request being read. It lingers
// a moment reading what the client still sends, so that the close does not reset the connection
// before the client has read the answer.
class Refusal : public std::enable_shared_from_this<Refusal> {
public:
    Refusal(HttpListener::Impl& owner, tcp::socket socket)
        : owner_(owner), socket_(std::move(socket)), timer_(socket_.get_executor()) {}
    ~Refusal() { owner_.refusing.fetch_sub(1); }

    void start() {
        static constexpr std::string_view kAnswer =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 12\r\n"
            "Retry-After: 1\r\nConnection: close\r\n\r\nserver busy\n";
        logLine(owner_.options, "-", "-", 503, 12, std::chrono::steady_clock::now());
        timer_.expires_after(std::min<std::chrono::milliseconds>(owner_.options.requestDeadline, std::chrono::seconds(2)));
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->close();
        });
        asio::async_write(socket_, asio::buffer(kAnswer.data(), kAnswer.size()),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              beast::error_code ignored;
                              self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                              self->drain();
                          });
    }

private:
    void drain() {
        socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > sizeof self->scratch_ * 4) return self->close();
            self->drain();
        });
    }
    void close() {
        beast::error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
    }

    HttpListener::Impl& owner_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::array<char, 4096> scratch_{};
    std::size_t drained_ = 0;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    // slotAddress: the client address whose slot this session holds (HttpListener::Impl::takeSlot).
    Session(HttpListener::Impl& owner, tcp::socket socket, std::string slotAddress)
        : owner_(owner),
          stream_(std::move(socket)),
          idleTimer_(stream_.get_executor()),
          rateTimer_(stream_.get_executor()),
          buffer_(owner.options.maxHeaderBytes + 2 * kBodyReadBytes),
          slotAddress_(std::move(slotAddress)) {
        beast::error_code ec;
        stream_.socket().set_option(tcp::no_delay(true), ec);  // answers are written whole; do not hold them back
        const auto remote = stream_.socket().remote_endpoint(ec);
        if (!ec) {
            remoteAddress_ = remote.address().to_string();
            fromLoopback_ = remote.address().is_loopback();
        }
        onChunkHeader_ = [this](std::uint64_t, boost::beast::string_view extensions, beast::error_code& refuse) {
            extensionBytes_ += extensions.size();
            if (extensionBytes_ > owner_.options.maxHeaderBytes) refuse = http::error::header_limit;
        };
    }
    ~Session() {
        if (heldReplyBytes_) owner_.dropReplyBytes(heldReplyBytes_);
        giveBackLargeBody();
        giveBackSlot();
        if (lingerCounted_) owner_.refusing.fetch_sub(1);
        owner_.unregisterSession(id_);
    }

    void start(std::uint64_t id) {
        id_ = id;
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->waitForRequest(); });
    }

    // Any thread: closes the connection, on its own thread, if it is between requests. A request
    // in flight finishes and its answer carries "Connection: close".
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
        stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
            self->idle_ = false;
            self->idleTimer_.cancel();
            if (ec || !self->stream_.socket().is_open()) return self->close();
            self->readHeader();
        });
    }

    void readHeader() {
        started_ = std::chrono::steady_clock::now();
        parser_.emplace();
        parser_->get().body().configure(&owner_.options.bodyFolder, owner_.options.memoryBodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(owner_.options.maxHeaderBytes));
        // The route, known only once the header is in, sets the real body limit; until then the
        // header parse must not judge the Content-Length.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        parser_->on_chunk_header(onChunkHeader_);
        extensionBytes_ = 0;
        headerBytes_ = 0;
        stream_.expires_after(owner_.options.requestDeadline);
        startRateCheck();
        http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->headerBytes_ = n;
            self->onHeader(ec);
        });
    }

    // The bytes the request in progress has brought so far (what the parser has consumed, and
    // what waits in the buffer). Chunk-size lines count only while they wait.
    std::uint64_t requestProgress() const {
        std::uint64_t n = buffer_.size();
        if (parser_ && parser_->is_header_done()) n += headerBytes_ + extensionBytes_ + parser_->get().body().size();
        return n;
    }

    // The running rate: window after window, from the start of the header until the request has
    // been read whole, each window must bring minBytesPerWindow. The deadlines alone let a client
    // that trickles a byte now and then hold its slot for minutes.
    void startRateCheck() {
        ++rateRound_;
        if (owner_.options.minBytesPerWindow == 0 || owner_.options.rateWindow.count() <= 0) return;
        rateMark_ = requestProgress();
        armRateCheck();
    }
    void armRateCheck() {
        rateTimer_.expires_after(owner_.options.rateWindow);
        rateTimer_.async_wait([self = shared_from_this(), round = rateRound_](beast::error_code ec) {
            if (ec || round != self->rateRound_) return;
            const std::uint64_t now = self->requestProgress();
            if (now < self->rateMark_ + self->owner_.options.minBytesPerWindow) return self->cutOff();
            self->rateMark_ = now;
            self->armRateCheck();
        });
    }
    void stopRateCheck() {
        ++rateRound_;
        rateTimer_.cancel();
    }

    void onHeader(beast::error_code ec) {
        if (cut_) return close();
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return fail(431, "request headers too large");
        if (ec == beast::error::timeout) return cutOff();
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted)
            return close();
        if (ec) return fail(400, "malformed request");

        auto& req = parser_->get();
        switch (transferFraming(req)) {
        case Framing::length: break;
        case Framing::chunked:
            // The parser must read the body as this judgement does, or the two would disagree on
            // where the next request starts.
            if (!parser_->chunked()) return fail(400, "malformed Transfer-Encoding");
            break;
        case Framing::bad: return fail(400, "malformed Transfer-Encoding");
        case Framing::unsupported: return fail(501, "unsupported Transfer-Encoding");
        }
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
        // A body too large for memory holds one of the slots not kept for small requests.
        const bool large = parser_->chunked() || parser_->content_length().value_or(0) > owner_.options.memoryBodyBytes;
        if (large) {
            if (!owner_.takeLargeBody()) return fail(503, "server busy");
            holdsLargeBody_ = true;
        }
        // A large body may take longer than the header deadline on a slow link, but only as long as
        // it keeps arriving at the minimum rate; the route's limit bounds how long that can be.
        const std::uint64_t bodyBytes = parser_->content_length().value_or(route_->maxBody);
        if (bodyBytes > 0 && owner_.options.minBodyBytesPerSecond > 0)
            stream_.expires_after(owner_.options.requestDeadline +
                                  std::chrono::milliseconds(bodyBytes * 1000 / owner_.options.minBodyBytesPerSecond));
        headerFieldBytes_ = fieldBytes(req);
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
        // Eager: each read parses all it can, so what stays in the buffer is only an element not
        // yet whole (a chunk-size line or the trailers), never chunk data.
        parser_->eager(true);
        if (parser_->is_done()) return onBody({});  // no body, or all of it came with the header
        readBodyPiece();
    }

    void readBodyPiece() {
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBodyPiece(ec); });
    }

    void onBodyPiece(beast::error_code ec) {
        if (cut_) return close();
        // Beast bounds chunk data by the body limit but neither the chunk extensions nor the
        // trailers; they are held to the header bound here, as they arrive and once whole.
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return fail(431, "chunk extensions or trailers too large");
        if (!ec && !parser_->is_done()) {
            if (buffer_.size() > owner_.options.maxHeaderBytes) return fail(431, "chunk extensions or trailers too large");
            return readBodyPiece();
        }
        if (!ec && fieldBytes(parser_->get()) - headerFieldBytes_ > owner_.options.maxHeaderBytes)
            return fail(431, "chunk extensions or trailers too large");
        onBody(ec);
    }

    void onBody(beast::error_code ec) {
        if (cut_) return close();
        stopRateCheck();
        giveBackLargeBody();
        if (ec == http::error::body_limit) return fail(413, "request body too large");
        if (parser_->get().body().failed()) return fail(503, "cannot hold the request body");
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
            auto [it, inserted] =
                request.headers.emplace(base::asciiLowered(std::string_view(field.name_string().data(), field.name_string().size())),
                                        std::string(field.value()));
            if (!inserted) it->second += ", " + std::string(field.value());
        }
        request.remoteAddress = remoteAddress_;
        request.fromLoopback = fromLoopback_;

        Response response;
        auto query = net::formDecode(request.rawQuery);
        auto body = req.body().take();
        DecodeStatus decoded = DecodeStatus::ok;
        if (body) {
            request.body = std::move(body).value();
            // A coded body is undone in memory; the decoded size is bounded by the route's limit.
            const std::string encoding = request.header("content-encoding");
            if (!encoding.empty() && !beast::iequals(encoding, "identity")) {
                try {
                    std::string bytes = request.body.text();
                    decoded = decodeContent(encoding, bytes, route_->maxBody);
                    if (decoded == DecodeStatus::ok) request.body = RequestBody(std::move(bytes));
                } catch (const std::exception&) {
                    body = base::Error{"cannot read the request body"};
                }
            }
        }
        if (!body) {
            response = Response::text(500, "cannot read the request body\n");
        } else if (!query) {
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

    // One write carries the head and the body (or the first piece of a file), gathered: a small
    // reply leaves in a single send, with no second packet for the client to wait for.
    void send(Response response, const std::string& method, const std::string& target) {
        if (response.file) return sendFile(std::move(response), method, target);
        const bool bodyless = !statusHasBody(response.status);
        sharedBody_ = std::move(response.sharedBody);
        body_ = sharedBody_ ? std::string() : std::move(response.body);
        std::string_view body = sharedBody_ ? std::string_view(*sharedBody_) : std::string_view(body_);
        if (bodyless) body = {};
        head_ = replyHead(response, bodyless ? std::nullopt : std::optional<std::uint64_t>(body.size()), keepAlive_);
        logLine(owner_.options, method, target, response.status, body.size(), started_);
        holdReplyBytes(body.size());
        stream_.expires_after(owner_.options.requestDeadline);
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body.data(), body.size())};
        asio::async_write(stream_, buffers, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->body_ = std::string();  // a large body's memory goes back at once, not at the next reply
            self->sharedBody_.reset();
            self->dropReplyBytes();
            self->afterReply(ec);
        });
    }

    // The head with the file's first piece, then the rest in pieces, each read when the one
    // before has been taken.
    void sendFile(Response response, const std::string& method, const std::string& target) {
        file_ = std::move(response.file);
        if (!piece_) piece_ = std::make_unique<std::array<char, kFilePieceBytes>>();
        const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(file_->size(), piece_->size()));
        auto got = file_->readAt(0, std::span<char>(piece_->data(), first));
        if (!got || *got != first) {
            // Nothing has been sent yet, so the client can still be told.
            file_.reset();
            return send(Response::text(500, "cannot read the file\n"), method, target);
        }
        fileSent_ = first;
        head_ = replyHead(response, file_->size(), keepAlive_);
        logLine(owner_.options, method, target, response.status, file_->size(), started_);
        holdReplyBytes(kFilePieceBytes);
        stream_.expires_after(owner_.options.requestDeadline);
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(piece_->data(), first)};
        asio::async_write(stream_, buffers, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->endFile(ec);
            self->sendFilePiece();
        });
    }

    void sendFilePiece() {
        const std::uint64_t left = file_->size() - fileSent_;
        if (left == 0) return endFile({});
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece_->size()));
        auto got = file_->readAt(fileSent_, std::span<char>(piece_->data(), want));
        // A file that cannot be read, or has shrunk, cuts the reply short; the client sees fewer
        // bytes than the Content-Length promised.
        if (!got || *got == 0) return endFile(asio::error::broken_pipe);
        stream_.expires_after(owner_.options.requestDeadline);
        asio::async_write(stream_, asio::buffer(piece_->data(), *got),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->endFile(ec);
                              self->fileSent_ += n;
                              self->sendFilePiece();
                          });
    }

    void endFile(beast::error_code ec) {
        file_.reset();
        dropReplyBytes();
        afterReply(ec);
    }

    void afterReply(beast::error_code ec) {
        if (!ec && linger_) return drainThenClose();
        if (ec || !keepAlive_) return close();
        stream_.expires_never();
        waitForRequest();
    }

    void holdReplyBytes(std::uint64_t bytes) {
        heldReplyBytes_ = bytes;
        owner_.holdReplyBytes(bytes);
    }
    void dropReplyBytes() {
        owner_.dropReplyBytes(heldReplyBytes_);
        heldReplyBytes_ = 0;
    }

    // Answers a request the listener refuses and closes the connection afterwards (the rest of the
    // request is not read).
    void fail(int status, const char* reason) {
        stopRateCheck();
        keepAlive_ = false;
        linger_ = true;
        std::string method = "-", target = "-";
        if (parser_ && parser_->is_header_done()) {
            method = methodText(parser_->get());
            target = std::string(parser_->get().target());
        }
        Response response = Response::text(status, std::string(reason) + "\n");
        if (status == 503) response.headers.emplace_back("Retry-After", "1");
        send(std::move(response), method, target);
    }

    void cutOff() {
        cut_ = true;
        stopRateCheck();
        std::string method = "-", target = "-";
        if (parser_ && parser_->is_header_done()) {
            method = methodText(parser_->get());
            target = std::string(parser_->get().target());
        }
        logLine(owner_.options, method, target, 408, 0, started_);
        close();
    }

    // After refusing a request whose rest is still arriving: stop sending, read and drop what the
    // client still sends for a short while, then close. Closing at once would make the kernel reset
    // the connection, and the client could lose the answer.
    void drainThenClose() {
        // A refused request gives its slot back at once: the lingering is only for the answer's
        // sake. Lingering connections are bounded like refused ones; beyond that they close now.
        giveBackLargeBody();
        giveBackSlot();
        if (!lingerCounted_) {
            if (owner_.refusing.fetch_add(1) >= owner_.options.maxConnections) {
                owner_.refusing.fetch_sub(1);
                return close();
            }
            lingerCounted_ = true;
        }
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

    void giveBackSlot() {
        if (!holdsSlot_) return;
        holdsSlot_ = false;
        owner_.giveBackSlot(slotAddress_);
    }
    void giveBackLargeBody() {
        if (!holdsLargeBody_) return;
        holdsLargeBody_ = false;
        owner_.giveBackLargeBody();
    }

    void close() {
        idleTimer_.cancel();
        stopRateCheck();
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    HttpListener::Impl& owner_;
    beast::tcp_stream stream_;
    asio::steady_timer idleTimer_;
    asio::steady_timer rateTimer_;
    std::uint64_t rateRound_ = 0;  // a rate check of an earlier round ignores its timer
    std::uint64_t rateMark_ = 0;   // requestProgress() at the start of the current window
    // Bounded: what the parser cannot consume yet (a header, a chunk-size line, trailers) collects
    // here; a request that overflows it is refused.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<SpillBody>> parser_;
    // Called by the parser for each chunk-size line; counts the extensions of the request.
    std::function<void(std::uint64_t, boost::beast::string_view, beast::error_code&)> onChunkHeader_;
    std::size_t extensionBytes_ = 0;
    std::size_t headerFieldBytes_ = 0;  // the header's fields; what the trailers add comes on top
    std::size_t headerBytes_ = 0;       // the header as it came, request line and blank line included
    const Route* route_ = nullptr;
    std::string head_;                              // the reply's status line and header, while it is sent
    std::string body_;                              // the reply's own body, while it is sent
    std::shared_ptr<const std::string> sharedBody_;  // or its shared body
    std::optional<FileBody> file_;  // the reply being sent from a file
    std::uint64_t fileSent_ = 0;
    std::unique_ptr<std::array<char, kFilePieceBytes>> piece_;  // made on the first file reply
    std::uint64_t heldReplyBytes_ = 0;
    std::string remoteAddress_;
    std::string slotAddress_;
    bool holdsSlot_ = true;  // given at accept
    bool holdsLargeBody_ = false;
    bool lingerCounted_ = false;  // counted in owner_.refusing while it lingers
    bool cut_ = false;            // cut off; reads still pending end it
    bool fromLoopback_ = false;
    bool idle_ = false;
    bool keepAlive_ = false;
    bool linger_ = false;
    std::size_t drained_ = 0;
    std::array<char, 16 * 1024> scratch_{};
    std::uint64_t id_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace

void HttpListener::Impl::accept() {
    asio::io_context& context = *contexts[nextContext++ % contexts.size()];
    acceptor.async_accept(context, [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!acceptor.is_open() || stopping) return;
            return accept();  // e.g. too many open files: keep serving the others
        }
        if (stopping) return;
        std::shared_ptr<Session> session;
        std::uint64_t id = 0;
        beast::error_code endpointError;
        const auto remote = socket.remote_endpoint(endpointError);
        std::string address = endpointError ? std::string() : remote.address().to_string();
        if (takeSlot(address)) {
            session = std::make_shared<Session>(*this, std::move(socket), std::move(address));
            std::lock_guard lock(sessionsMutex);
            id = ++nextSessionId;
            sessions.emplace(id, session);
        }
        if (session)
            session->start(id);
        else
            refuse(std::move(socket));
        accept();
    });
}

void HttpListener::Impl::refuse(tcp::socket socket) {
    // A flood of connections beyond the cap is closed unanswered rather than answered at length.
    if (refusing.fetch_add(1) >= options.maxConnections) {
        refusing.fetch_sub(1);
        beast::error_code ignored;
        socket.close(ignored);
        return;
    }
    const auto executor = socket.get_executor();
    auto refusal = std::make_shared<Refusal>(*this, std::move(socket));
    asio::dispatch(executor, [refusal] { refusal->start(); });
}

bool HttpListener::Impl::takeSlot(const std::string& address) {
    std::lock_guard lock(sessionsMutex);
    if (slotsHeld >= options.maxConnections) return false;
    std::size_t& fromAddress = slotsByAddress[address];
    if (options.maxConnectionsPerAddress > 0 && fromAddress >= options.maxConnectionsPerAddress) {
        if (fromAddress == 0) slotsByAddress.erase(address);
        return false;
    }
    ++fromAddress;
    ++slotsHeld;
    return true;
}

void HttpListener::Impl::giveBackSlot(const std::string& address) {
    std::lock_guard lock(sessionsMutex);
    --slotsHeld;
    auto it = slotsByAddress.find(address);
    if (it != slotsByAddress.end() && --it->second == 0) slotsByAddress.erase(it);
}

bool HttpListener::Impl::takeLargeBody() {
    const std::size_t reserved = std::min(options.reservedSmallSlots, options.maxConnections / 2);
    std::lock_guard lock(sessionsMutex);
    if (largeBodies >= options.maxConnections - reserved) return false;
    ++largeBodies;
    return true;
}

void HttpListener::Impl::giveBackLargeBody() {
    std::lock_guard lock(sessionsMutex);
    --largeBodies;
}

void HttpListener::Impl::unregisterSession(std::uint64_t id) {
    std::lock_guard lock(sessionsMutex);
    sessions.erase(id);
    if (sessions.empty()) sessionsGone.notify_all();
}

HttpListener::HttpListener(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpListener::~HttpListener() { stop(); }

base::Result<std::unique_ptr<HttpListener>> HttpListener::start(const Router& router, HttpListenerOptions options) {
    if (options.threads == 0) options.threads = 1;
    if (options.maxConnections == 0) options.maxConnections = 1;
    if (!options.log)
        // One write(2) per line, no stdio lock: worker threads do not queue behind one another
        // to log, and a line up to PIPE_BUF long reaches a pipe whole.
        options.log = [](std::string_view line) {
            std::string text;
            text.reserve(line.size() + 1);
            text.append(line);
            text += '\n';
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                done += static_cast<std::size_t>(n);
            }
        };
    auto impl = std::make_unique<Impl>(router, std::move(options));
    if (!impl->options.bodyFolder.empty()) sweepBodyFolder(impl->options.bodyFolder);
    beast::error_code ec;
    const auto address = asio::ip::make_address(impl->options.address, ec);
    if (ec) return base::Error{"invalid listen address \"" + impl->options.address + "\""};
    const tcp::endpoint endpoint(address, impl->options.port);
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return base::Error{"cannot listen on " + impl->options.address + ":" + std::to_string(impl->options.port) +
                           ": " + ec.message()};
    const auto local = impl->acceptor.local_endpoint(ec);
    impl->boundAddress = local.address().to_string();
    impl->boundPort = local.port();
    for (auto& context : impl->contexts) impl->work.push_back(asio::make_work_guard(*context));
    impl->work.push_back(asio::make_work_guard(impl->acceptContext));
    impl->accept();
    for (auto& context : impl->contexts) impl->threads.emplace_back([io = context.get()] { io->run(); });
    impl->threads.emplace_back([io = &impl->acceptContext] { io->run(); });
    return std::make_unique<HttpListener>(Key{}, std::move(impl));
}

std::uint16_t HttpListener::port() const { return impl_->boundPort; }
const std::string& HttpListener::address() const { return impl_->boundAddress; }

ListenerStats HttpListener::stats() const {
    ListenerStats s;
    {
        std::lock_guard lock(impl_->sessionsMutex);
        s.openConnections = impl_->sessions.size();
        s.largeBodiesInFlight = impl_->largeBodies;
    }
    s.replyBytesHeld = impl_->replyBytesHeld.load();
    s.peakReplyBytesHeld = impl_->peakReplyBytesHeld.load();
    return s;
}

void HttpListener::stop() {
    Impl& s = *impl_;
    if (s.stopped) return;
    s.stopped = true;
    s.stopping = true;
    // The acceptor belongs to its thread; wait until that thread has closed it. Stopping the context
    // below does not run handlers still queued, so a close only posted could be skipped and leave
    // the port listening, with connections the kernel accepts and nobody ever answers.
    std::promise<void> acceptorClosed;
    asio::post(s.acceptor.get_executor(), [&s, &acceptorClosed] {
        beast::error_code ec;
        s.acceptor.close(ec);
        acceptorClosed.set_value();
    });
    acceptorClosed.get_future().wait();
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
    s.work.clear();
    s.acceptContext.stop();
    for (auto& context : s.contexts) context->stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
}

}  // namespace server
