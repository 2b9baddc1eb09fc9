/*
 * Receives the browser's redirect on a loopback socket. open() binds and listens, start() runs the
 * wait on a thread, and run() serves one connection at a time until it has an outcome, which it
 * passes to done after leaving the loop. The eventfd links the threads: cancel() writes to it, and
 * both the accept loop and the request reader poll it beside their socket. Nothing reads it back,
 * so once written it stays readable and a cancel is not lost between the two.
 */
#include "platform/sign_in/loopback_redirect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/url_encoding.h"

namespace platform::sign_in {
namespace {

constexpr std::size_t kMaxRequestBytes = 8 * 1024;
constexpr auto kConnectionDeadline = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

// Turns a deadline into a poll() timeout. Long waits are cut into slices of at most 60,000 ms,
// which also keeps the value within int, so a poll that returns 0 does not prove that the deadline
// has passed.
int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Best effort: if the browser has closed the connection the rest is dropped, since the outcome
// does not depend on the page. MSG_NOSIGNAL keeps such a close from raising SIGPIPE, which by
// default ends the process.
void sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// Puts message into the HTML unescaped. The callers in run() pass fixed texts, and the issuer's
// error text must not be passed here without escaping.
void answer(int fd, int status, const char* reason, const std::string& message) {
    const std::string body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Plovik</title></head>"
                             "<body><p>" +
                             message + "</p></body></html>\n";
    sendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Reads the request line of one connection within its deadline; "" when it does not come.
std::string readRequestLine(int fd, int wakeFd, Clock::time_point overallDeadline) {
    // One deadline for the whole request, so a client sending a byte at a time cannot extend it.
    // With 500 ms of the overall wait left, the connection gets 500 ms, not two seconds.
    const auto deadline = std::min(Clock::now() + kConnectionDeadline, overallDeadline);
    std::string head;
    char buf[1024];
    // Reads on to the blank line after the headers although just the first line is used. The size
    // is tested before each read, so head can pass the limit by up to one buffer.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, msUntil(deadline));
        // A wake-up ends the read without consuming the event, so run() finds it at its next poll
        // and reports Cancelled.
        if (ready <= 0 || (fds[1].revents & POLLIN)) return {};
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return {};
        head.append(buf, static_cast<size_t>(n));
    }
    const size_t eol = head.find("\r\n");
    return eol == std::string::npos ? std::string() : head.substr(0, eol);
}

// The first field of that name wins. present tells an empty value, as in "code=", from a missing
// one.
std::string valueOf(const net::Fields& fields, const char* name, bool& present) {
    for (const auto& [k, v] : fields)
        if (k == name) {
            present = true;
            return v;
        }
    present = false;
    return {};
}

// Makes the issuer's text fit for a one-line message: control bytes become '?', and anything past
// 200 bytes is cut.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (s.size() > 200) s.resize(200);
    return s;
}

}  // namespace

base::Result<std::unique_ptr<LoopbackRedirect>> LoopbackRedirect::open() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::Error{std::string("cannot open the sign-in's redirect listener: ") + std::strerror(errno)};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname() below writes the chosen port back into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Listening starts here, before the thread exists, so a browser that connects early waits in
    // the backlog.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved first, because close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        return base::Error{std::string("cannot open the sign-in's redirect listener: ") + std::strerror(err)};
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int err = errno;
        ::close(fd);
        return base::Error{std::string("cannot open the sign-in's redirect listener: ") + std::strerror(err)};
    }
    return std::make_unique<LoopbackRedirect>(Key{}, fd, wake, ntohs(addr.sin_port));
}

LoopbackRedirect::LoopbackRedirect(Key, int listenFd, int wakeFd, std::uint16_t port)
    : listenFd_(listenFd), wakeFd_(wakeFd), port_(port) {}

LoopbackRedirect::~LoopbackRedirect() {
    // The order matters: the wake-up ends run(), the join waits for done to return, and only then
    // are the descriptors closed that the thread was polling.
    cancel();
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

std::string LoopbackRedirect::redirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + kCallbackPath;
}

void LoopbackRedirect::start(std::string expectedState, std::chrono::milliseconds timeLimit,
                             std::function<void(RedirectOutcome)> done) {
    // The thread stays joinable until the destructor joins it, so a second call is ignored even
    // after the wait has ended, and its done is not called.
    if (thread_.joinable()) return;
    thread_ = std::thread([this, state = std::move(expectedState), timeLimit, done = std::move(done)]() mutable {
        run(std::move(state), timeLimit, std::move(done));
    });
}

void LoopbackRedirect::cancel() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void LoopbackRedirect::run(std::string expectedState, std::chrono::milliseconds timeLimit,
                           std::function<void(RedirectOutcome)> done) {
    const auto deadline = Clock::now() + timeLimit;
    RedirectOutcome outcome;
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, msUntil(deadline));
        // Tested before the listening socket, so a cancel wins over a connection that is ready at
        // the same moment.
        if (fds[1].revents & POLLIN) {
            outcome.kind = RedirectOutcome::Kind::Cancelled;
            break;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            outcome.kind = RedirectOutcome::Kind::TimedOut;
            break;
        }
        if (ready < 0) {
            // A signal is no failure; the deadline is absolute, so retrying does not lengthen the
            // wait.
            if (errno == EINTR) continue;
            outcome = {RedirectOutcome::Kind::Failed, {}, std::string("the redirect listener failed: ") + std::strerror(errno)};
            break;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        const int conn = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        const std::string line = readRequestLine(conn, wakeFd_, deadline);
        // "GET /callback?code=...&state=... HTTP/1.1"
        const size_t sp1 = line.find(' ');
        // For "GET /callback?code=A&state=B HTTP/1.1" the spaces are at 3 and 28, the target is
        // the 24 characters between them, and its '?' is at 9. An empty line or one without a
        // second space leaves the target empty and gets the 404.
        const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
        const std::string method = line.substr(0, sp1);
        const std::string target = sp2 == std::string::npos ? std::string() : line.substr(sp1 + 1, sp2 - sp1 - 1);
        const size_t q = target.find('?');
        const std::string path = target.substr(0, q);
        if (method != "GET" || path != kCallbackPath) {
            answer(conn, 404, "Not Found", "Nothing here.");
            ::close(conn);
            continue;
        }
        auto fields = net::formDecode(q == std::string::npos ? std::string_view() : std::string_view(target).substr(q + 1));
        bool hasState = false, hasCode = false, hasError = false;
        const std::string state = fields ? valueOf(*fields, "state", hasState) : std::string();
        // Checked before code or error is looked at, so a request without the right state cannot
        // end the wait, not even with an error.
        if (!fields || !hasState || state != expectedState) {
            answer(conn, 400, "Bad Request", "This is not the sign-in Plovik is waiting for.");
            ::close(conn);
            continue;
        }
        const std::string code = valueOf(*fields, "code", hasCode);
        const std::string error = valueOf(*fields, "error", hasError);
        // An error takes precedence if a code is present too.
        if (hasError) {
            outcome.kind = error == "access_denied" ? RedirectOutcome::Kind::Denied : RedirectOutcome::Kind::Error;
            outcome.error = oneLine(error);
            answer(conn, 200, "OK", "Sign-in cancelled. You can close this window and return to Plovik.");
        } else if (hasCode && !code.empty()) {
            outcome.kind = RedirectOutcome::Kind::Code;
            outcome.code = code;
            answer(conn, 200, "OK", "Signed in. You can close this window and return to Plovik.");
        } else {
            outcome = {RedirectOutcome::Kind::Error, {}, "the issuer sent neither a code nor an error"};
            answer(conn, 400, "Bad Request", "The sign-in answer holds no code.");
        }
        ::close(conn);
        break;
    }
    done(std::move(outcome));
}

}  // namespace platform::sign_in
