// plovik-server under load as a separate process pinned to two cores (taskset), against nginx on
// the same two cores where there is a peer: a small file (2 KB) by 64 connections, the full game
// list at 5,000 games (plain, revalidated with If-None-Match, and gzip-encoded), a page of the paged
// list, and the play-count POST by 2 connections (its p99). The load generator is our own: a few
// client threads on other cores, each driving its connections through epoll, one request in flight
// per connection (keep-alive, no pipelining). The server's CPU per request comes from its
// /proc/PID/stat times over the run.
//   server_load_bench [--server PATH] [--seconds S] [--only NAME] [--server-cores LIST]
//                     [--client-cores LIST] [--games N]
// Google Benchmark options (--benchmark_*) that bench/run passes are ignored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_folder.h"
#include "server/testing/http_client.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using server::testing::HttpClient;

// Ends the whole run from whichever thread calls it, client threads included, so code after a call
// may assume the check passed.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "server_load_bench: %s\n", why.c_str());
    std::exit(1);
}

// The two core lists go different ways: serverCores is handed to taskset as it stands, while
// clientCores is parsed by pinTo, which knows only single numbers and ranges joined by commas.
struct Settings {
    std::string server = PLOVIK_SERVER_BINARY;
    double seconds = 5;
    // Empty runs every section; otherwise the whole name must match, as wanted compares it.
    std::string only;
    std::string serverCores = "0,1";
    std::string clientCores = "2-5";
    int games = 5000;
};

// --- the load generator ---

struct LoadResult {
    std::uint64_t requests = 0;
    std::uint64_t failures = 0;  // answers whose status was not the expected one, or broken connections
    double seconds = 0;
    // Sorted only in the merged result that runLoad returns; the per-thread results it is built
    // from are in order of arrival.
    std::vector<double> latenciesMs;  // one per answered request, sorted
    // Needs latenciesMs sorted. The index is cut down, not rounded or interpolated: for 1000
    // answers p99 is 0.99 * 999 = 989.01, so element 989. With no answers the figure is 0.
    double percentile(double p) const {
        if (latenciesMs.empty()) return 0;
        const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(latenciesMs.size() - 1));
        return latenciesMs[i];
    }
};

// Returns a blocking socket that the caller must close. A failed socket() needs no check of its
// own, since connect on -1 fails too and ends the run.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fail("cannot connect to the server");
    // With Nagle's algorithm off, a small request leaves at once and its latency holds no wait for
    // an earlier acknowledgement.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Bytes of the first whole answer in buffer (head and body), 0 while it is incomplete; status set.
std::size_t answerLength(const std::string& buffer, int& status) {
    // The blank line ends the head. Until it has arrived the body's length can't be known, and
    // status is left as the caller set it.
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    // In "HTTP/1.1 200 OK" the digits start at offset 9, and atoi stops at the space after them. A
    // shorter buffer gives status 0.
    status = buffer.size() > 12 ? std::atoi(buffer.c_str() + 9) : 0;
    std::size_t length = 0;
    // Starts after the status line. The last header's line break is the one at end, so line then
    // becomes end + 2 and the loop stops; a head without headers skips the loop.
    std::size_t line = buffer.find("\r\n") + 2;
    while (line < end) {
        const std::size_t next = buffer.find("\r\n", line);
        // The name with its colon is 15 characters, and header names may come in either case. An
        // answer without this header keeps length 0 and is taken to end with its head, so the
        // measured routes have to send it.
        if (next - line > 15 && strncasecmp(buffer.c_str() + line, "content-length:", 15) == 0)
            length = std::strtoull(buffer.c_str() + line + 15, nullptr, 10);
        line = next + 2;
    }
    // A 304 may state the length of the body it leaves out. Counting that length would make the
    // If-None-Match run wait for bytes that never come.
    if (status == 304 || status == 204) length = 0;
    // With the blank line at offset 150 and a body of 2048 bytes, the answer is 150 + 4 + 2048 =
    // 2202 bytes long.
    const std::size_t whole = end + 4 + length;
    return buffer.size() >= whole ? whole : 0;
}

// Turns a list such as "0,3-4" into the set of cores 0, 3 and 4 and applies it to the calling
// thread alone.
void pinTo(const std::string& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < cores.size()) {
        // For the last part find gives npos, which min turns into the end of the string; at then
        // passes the end and the loop stops.
        const std::size_t comma = std::min(cores.find(',', at), cores.size());
        const std::string part = cores.substr(at, comma - at);
        const std::size_t dash = part.find('-');
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int c = first; c <= last; ++c) CPU_SET(c, &set);
        at = comma + 1;
    }
    // Pid 0 means the calling thread, so each client thread has to call this itself and the main
    // thread keeps its own cores.
    sched_setaffinity(0, sizeof set, &set);
}

// connections connections, spread over clientThreads threads, each sending request again as soon
// as its answer is in, for seconds.
LoadResult runLoad(std::uint16_t port, const std::string& request, int expectedStatus, int connections,
                   double seconds, const Settings& settings) {
    // At most four threads and never more than there are connections: 64 connections run on four
    // threads, the two of the POST run on two.
    const int clientThreads = std::min(connections, 4);
    // One slot for each thread, made before any starts. A thread writes only to its own slot, so
    // no lock is needed, and the vector never moves its elements.
    std::vector<LoadResult> results(static_cast<std::size_t>(clientThreads));
    // Fixed before the threads start, so the time they take to connect is part of the run.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clientThreads; ++t) {
        // t is captured by value because the loop goes on changing it. What is captured by
        // reference outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            pinTo(settings.clientCores);
            struct Conn {
                int fd;
                std::string in;
                Clock::time_point sent;
            };
            // The first threads take the remainder: 6 connections over 4 threads give 2, 2, 1 and
            // 1.
            const int mine = connections / clientThreads + (t < connections % clientThreads ? 1 : 0);
            std::vector<Conn> conns(static_cast<std::size_t>(mine));
            const int ep = ::epoll_create1(EPOLL_CLOEXEC);
            auto& out = results[static_cast<std::size_t>(t)];
            auto sendOn = [&](Conn& c) {
                // The time is taken before the send, so the latency covers the send call as well
                // as the wait for the whole answer.
                c.sent = Clock::now();
                if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
                    fail("a request could not be sent whole");
            };
            for (std::size_t i = 0; i < conns.size(); ++i) {
                conns[i].fd = connectTo(port);
                epoll_event ev{};
                ev.events = EPOLLIN;
                // The event carries the connection's index. conns keeps its size from here on, so
                // the index stays valid for the whole run.
                ev.data.u64 = i;
                ::epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
                // The first request goes out at once; each later one is sent when the answer
                // before it is complete.
                sendOn(conns[i]);
            }
            std::vector<char> chunk(256 * 1024);
            epoll_event events[64];
            while (Clock::now() < deadline) {
                // The 100 ms limit lets the loop look at the deadline even when no answer comes. A
                // failed wait returns -1, and the loop over the events is then skipped.
                const int n = ::epoll_wait(ep, events, 64, 100);
                for (int e = 0; e < n; ++e) {
                    Conn& c = conns[events[e].data.u64];
                    // One read for each event is enough: epoll is level-triggered here, so bytes
                    // left in the socket make it ready again on the next wait.
                    const ssize_t got = ::recv(c.fd, chunk.data(), chunk.size(), 0);
                    // A closed or broken connection ends the whole benchmark; it is not added to
                    // failures.
                    if (got <= 0) fail("the server closed a connection");
                    c.in.append(chunk.data(), static_cast<std::size_t>(got));
                    int status = 0;
                    const std::size_t whole = answerLength(c.in, status);
                    // Part of an answer stays in c.in until later reads complete it, as happens
                    // with a reply larger than one read.
                    if (whole == 0) continue;
                    const auto now = Clock::now();
                    out.latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - c.sent).count());
                    ++out.requests;
                    // An answer with the wrong status still counts as a request and keeps its
                    // latency; it is only marked as a failure as well.
                    if (status != expectedStatus) ++out.failures;
                    c.in.erase(0, whole);
                    // Past the deadline nothing new is sent. Answers still on their way when the
                    // loop ends are dropped and appear in no figure.
                    if (now < deadline) sendOn(c);
                }
            }
            for (auto& c : conns) ::close(c.fd);
            ::close(ep);
        });
    }
    for (auto& t : threads) t.join();
    LoadResult all;
    // The real time from start to the last join, a little longer than asked for. The request rate
    // is worked out from this and not from the seconds parameter.
    all.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& r : results) {
        all.requests += r.requests;
        all.failures += r.failures;
        all.latenciesMs.insert(all.latenciesMs.end(), r.latenciesMs.begin(), r.latenciesMs.end());
    }
    // Joining sorted or unsorted parts gives no overall order, and percentile picks by position.
    std::sort(all.latenciesMs.begin(), all.latenciesMs.end());
    return all;
}

// User plus system CPU seconds of a process and its threads (and, for nginx, its workers).
double cpuSeconds(const std::vector<pid_t>& pids) {
    // Sums clock ticks since each process began, so a caller must take the difference of two calls
    // to get the cost of a run.
    double total = 0;
    for (pid_t pid : pids) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The process name stands in parentheses and may itself hold spaces or a ')', so fields
        // are counted from the last one.
        const std::size_t close = text.rfind(')');
        // A process that has gone gives an empty text and adds nothing.
        if (close == std::string::npos) continue;
        std::vector<std::string> fields;
        // Skips ") ", which makes fields[0] the third field of the file. utime and stime are
        // fields 14 and 15, hence indexes 11 and 12.
        std::size_t at = close + 2;
        while (at < text.size() && fields.size() < 15) {
            const std::size_t space = std::min(text.find(' ', at), text.size());
            fields.push_back(text.substr(at, space - at));
            at = space + 1;
        }
        if (fields.size() >= 13) total += std::stod(fields[11]) + std::stod(fields[12]);  // utime, stime
    }
    // At 100 ticks a second, 250 ticks are 2.5 s.
    return total / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void report(const char* name, const LoadResult& r, double cpu) {
    // The CPU figure divides by requests instead of time: 2.5 s of CPU over 100000 requests prints
    // as 25.0 us/req. It is the sum over both cores, so it can't be read as latency.
    const double rate = static_cast<double>(r.requests) / r.seconds;
    std::printf("%-34s %10.0f req/s  p50 %7.3f ms  p99 %7.3f ms  p99.9 %7.3f ms  CPU %6.1f us/req%s\n", name, rate,
                r.percentile(50), r.percentile(99), r.percentile(99.9),
                r.requests ? cpu * 1e6 / static_cast<double>(r.requests) : 0.0, r.failures ? "  FAILURES" : "");
    std::fflush(stdout);
}

// extra must be whole header lines, each ending in \r\n, because the \r\n added after it closes
// the head. HTTP/1.1 keeps the connection open without a header asking for it.
std::string getRequest(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// --- the servers ---

std::uint16_t freePort() {
    // Binding to port 0 lets the kernel pick a port, which getsockname then reads back. The socket
    // is closed before returning so that nginx can bind the number, which its configuration needs
    // before it starts.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A running server with a data folder of its own and a signed-in user. Once the constructor
// returns, the server accepts requests and token() can authorize uploads and new games.
class PlovikServer {
public:
    explicit PlovikServer(const Settings& s)
        : process_({{"/usr/bin/taskset", "-c", s.serverCores, s.server, "--listen", "127.0.0.1:0", "--data",
                     dir_.path().string(), "--dev-issuer", "--threads", "2",
                     // Every connection of the load comes from one address.
                     "--max-connections-per-address", "0"},
                    {},
                    {},
                    "/dev/null"}) {
        if (!process_.started()) fail("cannot start " + s.server);
        // The server is told to listen on port 0, so its first line of output is both the sign
        // that it is ready and the only source of the port.
        const auto first = process_.readLine(std::chrono::seconds(30));
        const std::string prefix = "listening on 127.0.0.1:";
        if (!first || first->rfind(prefix, 0) != 0) fail("the server printed no address");
        port_ = static_cast<std::uint16_t>(std::stoi(first->substr(prefix.size())));
        HttpClient c("127.0.0.1", port_);
        auto reply = c.request("POST", "/dev/token", "name=Bench&email=bench%40example.org",
                               {{"Content-Type", "application/x-www-form-urlencoded"}});
        // Parsing with exceptions off turns a bad body into a discarded value, for which contains
        // is false, so the failure is reported with the body's text.
        const auto json = nlohmann::json::parse(reply.body, nullptr, false);
        if (reply.status != 200 || !json.contains("idToken")) fail("no dev token: " + reply.body);
        token_ = json["idToken"].get<std::string>();
    }
    ~PlovikServer() {
        // Runs before the members are destroyed, so the server is asked to stop and waited for
        // while its data folder still exists.
        process_.terminate();
        process_.wait(std::chrono::seconds(30));
    }
    std::uint16_t port() const { return port_; }
    // One pid is enough: taskset replaces itself with the server, and the process's stat file sums
    // the times of its threads.
    std::vector<pid_t> pids() const { return {process_.pid()}; }
    const std::string& token() const { return token_; }
    std::uintmax_t walBytes() const {
        std::error_code ec;
        // The error_code form doesn't throw; a file that isn't there counts as 0 bytes.
        const auto size = fs::file_size(dir_.path() / "plovik.db-wal", ec);
        return ec ? 0 : size;
    }

private:
    // Declared before process_ because the server's command line uses its path, and destroyed
    // after it.
    bench::BenchFolder dir_{"load-bench"};
    testsupport::ChildProcess process_;
    std::uint16_t port_ = 0;
    std::string token_;
};

// The peer, serving the same bytes from its own folder, with two workers to match the two threads
// given to plovik-server.
class Nginx {
public:
    Nginx(const Settings& s, const std::string& fileName, const std::string& bytes) : port_(freePort()) {
        fs::create_directories(dir_.path() / "www");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before nginx starts. The configuration below is written in the same way.
        std::ofstream(dir_.path() / "www" / fileName, std::ios::binary) << bytes;
        const std::string d = dir_.path().string();
        // "daemon off" keeps the master as our direct child, so that its pid is known and
        // terminate reaches it. The high keepalive_requests stops nginx from closing a connection
        // after a number of requests, which runLoad would treat as fatal.
        std::ofstream(dir_.path() / "nginx.conf")
            << "user root;\nworker_processes 2;\ndaemon off;\npid " << d << "/nginx.pid;\nerror_log " << d
            << "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log /dev/null;\n"
            << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
            << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
            << "  scgi_temp_path " << d << "/scgi;\n  sendfile on;\n  keepalive_requests 100000000;\n"
            << "  default_type application/octet-stream;\n  server { listen 127.0.0.1:" << port_ << "; root " << d
            << "/www; }\n}\n";
        // process_ is optional so that it can be started here, after the folder and the
        // configuration it reads have been written.
        process_.emplace(testsupport::ChildProcess::Options{
            {"/usr/bin/taskset", "-c", s.serverCores, "/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf"},
            {},
            d + "/out.log",
            {}});
        if (!process_->started()) fail("cannot start nginx");
        // nginx prints no line when it is ready, so the file is asked for until it comes: up to
        // 200 tries with 25 ms between them, about 5 s plus the time of the requests themselves.
        for (int i = 0; i < 200; ++i) {
            HttpClient c("127.0.0.1", port_, std::chrono::milliseconds(100));
            if (c.request("GET", "/" + fileName).status == 200) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        fail("nginx did not answer");
    }
    ~Nginx() {
        process_->terminate();
        process_->wait(std::chrono::seconds(30));
    }
    std::uint16_t port() const { return port_; }
    // The master and its workers.
    std::vector<pid_t> pids() const {
        // The workers do the serving, so the master's CPU time alone would miss nearly all the
        // cost. They are found as the processes whose parent is the master.
        std::vector<pid_t> out{process_->pid()};
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            // Only the folders of /proc whose names are all digits are processes.
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream in(e.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::size_t close = text.rfind(')');
            if (close == std::string::npos) continue;
            // After the ')' come a space, the one-letter state and another space, so the parent's
            // pid starts 4 characters on.
            if (std::atoi(text.c_str() + close + 4) == process_->pid()) out.push_back(std::stoi(name));
        }
        return out;
    }

private:
    bench::BenchFolder dir_{"load-bench-nginx"};
    std::uint16_t port_;
    std::optional<testsupport::ChildProcess> process_;
};

// Runs the load twice and reports the second run. The first lasts a quarter of the time but at
// most 1 s: 1 s for the default 5 s, 0.5 s for 2 s. The pids must be those of a server that is
// already up, as the list isn't read again.
void measure(const char* name, std::uint16_t port, const std::vector<pid_t>& pids, const std::string& request,
             int connections, const Settings& s, int expectedStatus = 200) {
    (void)runLoad(port, request, expectedStatus, connections, std::min(1.0, s.seconds / 4), s);  // warm up
    // Read after the warm-up, so neither that nor the server's start is charged to the requests.
    const double before = cpuSeconds(pids);
    const LoadResult r = runLoad(port, request, expectedStatus, connections, s.seconds, s);
    report(name, r, cpuSeconds(pids) - before);
}

// A name that fits no section makes every section be skipped.
bool wanted(const Settings& s, const char* name) { return s.only.empty() || s.only == name; }

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on through the reference, so the loop doesn't take the value for an option. An
        // option at the end of the line with no value ends the run.
        auto value = [&] {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return std::string(argv[++i]);
        };
        // Only the one argument is skipped, so these options must be in the --name=value form.
        if (arg.rfind("--benchmark_", 0) == 0) continue;
        if (arg == "--server") s.server = value();
        else if (arg == "--seconds") s.seconds = std::stod(value());
        else if (arg == "--only") s.only = value();
        else if (arg == "--server-cores") s.serverCores = value();
        else if (arg == "--client-cores") s.clientCores = value();
        else if (arg == "--games") s.games = std::stoi(value());
        else fail("unknown option " + arg);
    }
    std::printf("server cores %s, client cores %s, %g s per figure\n", s.serverCores.c_str(), s.clientCores.c_str(),
                s.seconds);

    // Both servers get these same bytes, so their figures differ only by how they serve them.
    const std::string small(2048, 'x');
    if (wanted(s, "file")) {
        // Each section starts a server with a fresh folder, so --only gives a section the same
        // starting state as a full run.
        PlovikServer plovik(s);
        HttpClient c("127.0.0.1", plovik.port());
        if (c.request("POST", "/uploadfile.php?name=small.bin", small, {{"Authorization", "Bearer " + plovik.token()}})
                .status != 200)
            fail("cannot upload the small file");
        measure("plovik 2 KB file, 64 conns", plovik.port(), plovik.pids(), getRequest("/Levels/small.bin"), 64, s);
        Nginx nginx(s, "small.bin", small);
        measure("nginx 2 KB file, 64 conns", nginx.port(), nginx.pids(), getRequest("/small.bin"), 64, s);
    }
    if (wanted(s, "list")) {
        PlovikServer plovik(s);
        HttpClient c("127.0.0.1", plovik.port());
        const auto start = Clock::now();
        // The games are published one after another over a single client, so the printed time is
        // that of sequential writes.
        for (int i = 0; i < s.games; ++i) {
            const auto r = c.request("POST", "/api/addgame?username=bench%40example.org&gamename=Game" + std::to_string(i),
                                     "", {{"Authorization", "Bearer " + plovik.token()}});
            if (r.status != 200) fail("publishing failed: " + r.body);
        }
        std::printf("published %d games in %.2f s\n", s.games,
                    std::chrono::duration<double>(Clock::now() - start).count());
        // This one reply gives the size to print and the ETag that the revalidation run sends
        // back.
        const auto list = c.request("GET", "/api/checkgames");
        std::printf("list reply %zu bytes, ETag %s\n", list.body.size(),
                    list.header("etag").empty() ? "(none)" : list.header("etag").c_str());
        const std::string label = "plovik list of " + std::to_string(s.games) + ", 64 conns";
        measure(label.c_str(), plovik.port(), plovik.pids(), getRequest("/api/checkgames"), 64, s);
        // Asked once first, so the gzip run is made only if the server does encode this reply.
        const auto gz = c.request("GET", "/api/checkgames", "", {{"Accept-Encoding", "gzip"}});
        if (gz.header("content-encoding") == "gzip") {
            std::printf("gzip list reply %zu bytes\n", gz.body.size());
            measure("  same, Accept-Encoding: gzip", plovik.port(), plovik.pids(),
                    getRequest("/api/checkgames", "Accept-Encoding: gzip\r\n"), 64, s);
        }
        // Without an ETag there is nothing to revalidate with. The run expects 304, so full 200
        // answers would be marked as failures.
        if (!list.header("etag").empty())
            measure("  same, If-None-Match (304)", plovik.port(), plovik.pids(),
                    getRequest("/api/checkgames", "If-None-Match: " + list.header("etag") + "\r\n"), 64, s, 304);
        // Measured only if the server answers this route with 200.
        if (c.request("GET", "/api/games?limit=20").status == 200)
            measure("  newest page of 20, 64 conns", plovik.port(), plovik.pids(), getRequest("/api/games?limit=20"),
                    64, s);
    }
    if (wanted(s, "web")) {
        PlovikServer plovik(s);
        HttpClient c("127.0.0.1", plovik.port());
        for (int i = 0; i < s.games; ++i) {
            const auto r = c.request("POST", "/api/addgame?username=bench%40example.org&gamename=Game" + std::to_string(i),
                                     "", {{"Authorization", "Bearer " + plovik.token()}});
            if (r.status != 200) fail("publishing failed: " + r.body);
        }
        // The stylesheet and script are fetched once and their size is added to that of each page,
        // giving what a first visit loads.
        std::size_t weight = 0;
        for (const char* asset : {"/web/catalogue.css", "/web/catalogue.js"}) weight += c.request("GET", asset).body.size();
        // A game from the middle of the list: Game2500 of 5000.
        const std::string game = "/games/Game" + std::to_string(s.games / 2);
        for (const std::string& target : {std::string("/"), game}) {
            const auto page = c.request("GET", target);
            if (page.status != 200) fail("the web page " + target + " answered " + std::to_string(page.status));
            std::printf("web page %s: %zu bytes of HTML, %zu with the stylesheet and script\n", target.c_str(),
                        page.body.size(), page.body.size() + weight);
        }
        const std::string front = "web front page at " + std::to_string(s.games) + " games, 64 conns";
        measure(front.c_str(), plovik.port(), plovik.pids(), getRequest("/"), 64, s);
        measure("web game page, 64 conns", plovik.port(), plovik.pids(), getRequest(game), 64, s);
        // The cursor also points to the middle: for 5000 games it is "2500.Game2499", and as the
        // names start at Game0, Game2499 is the 2500th published.
        measure("web older page (cursor), 64 conns", plovik.port(), plovik.pids(),
                getRequest("/?after=" + std::to_string(s.games / 2) + ".Game" + std::to_string(s.games / 2 - 1)), 64, s);
    }
    if (wanted(s, "post")) {
        PlovikServer plovik(s);
        HttpClient c("127.0.0.1", plovik.port());
        // Plays count for listed games only.
        if (c.request("POST", "/api/addgame?username=bench%40example.org&gamename=Game7", "",
                      {{"Authorization", "Bearer " + plovik.token()}})
                .status != 200)
            fail("cannot publish the game to play");
        // The arguments are in the query, so the body is empty; Content-Length: 0 tells the server
        // that the request ends with its head.
        const std::string post = "POST /api/addscore?username=Game7&score=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n";
        measure("plovik play-count POST, 2 conns", plovik.port(), plovik.pids(), post, 2, s);
        // Read while the server is still running, so it shows the size to which the warm-up and
        // the measured run together brought the file.
        std::printf("WAL file after the run: %.1f MB\n", static_cast<double>(plovik.walBytes()) / 1e6);
    }
    return 0;
}
