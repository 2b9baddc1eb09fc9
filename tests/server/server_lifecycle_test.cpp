// Starting and stopping: the library server's graceful stop and the real plovik-server binary.
#include <gtest/gtest.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include "tests/server/server_fixture.h"

namespace server::test {
namespace {

class LifecycleTest : public ServerTest {};

// Whether a TCP connection to the loopback port is refused at once (nothing listens there).
bool connectionRefused(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

TEST_F(LifecycleTest, StopFinishesRequestsInFlightAndRefusesNewOnes) {
    // The stop's grace for the request in flight follows the request deadline; it must outlast the
    // test's checks on a loaded machine, since the checks run while the stop waits.
    options_.requestDeadline = std::chrono::seconds(60);
    auto created = Server::create(options_);
    ASSERT_TRUE(created) << created.error().message;
    server_ = std::move(created).value();
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    server_->router().add("GET", "/test/slow", 0, [&](const Request&) {
        entered.set_value();
        releaseFuture.wait();
        return Response::text(200, "finished");
    });
    auto listening = server_->listen();
    ASSERT_TRUE(listening) << listening.error().message;
    const auto port = server_->port();
    EXPECT_EQ(server_->baseUrl(), "http://127.0.0.1:" + std::to_string(port));

    HttpClient idle("127.0.0.1", port);
    ASSERT_EQ(idle.request("GET", "/healthz").status, 200);  // leaves a kept-alive idle connection

    // The handler is held until the test releases it, so this client must not give up first.
    auto inFlight = std::async(std::launch::async, [port] {
        HttpClient c("127.0.0.1", port, std::chrono::seconds(120));
        return c.request("GET", "/test/slow");
    });
    entered.get_future().wait();
    auto stopped = std::async(std::launch::async, [this] { server_->stop(); });
    // Once the stop is under way the port refuses new connections. The probe is a bare connect: an
    // HTTP probe could be given to the worker thread the held handler blocks, and hang there until
    // its own timeout. The bound only keeps a broken stop from hanging the test.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool refused = connectionRefused(port);
    while (!refused && std::chrono::steady_clock::now() < guard) {
        std::this_thread::yield();
        refused = connectionRefused(port);
    }
    EXPECT_TRUE(refused);
    HttpClient probe("127.0.0.1", port);
    EXPECT_NE(probe.request("GET", "/healthz").error, "");
    // ...while the stop still waits for the handler in flight.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release.set_value();
    const HttpReply reply = inFlight.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "finished");
    stopped.get();
    EXPECT_NE(idle.request("GET", "/healthz").error, "");
    HttpClient late("127.0.0.1", port);
    EXPECT_NE(late.request("GET", "/healthz").error, "");
}

// When stop() returns the port no longer listens, even when the acceptor's thread had not yet run
// the close it was asked for (a connection there would be taken by the kernel and never answered).
TEST_F(LifecycleTest, AfterStopThePortRefusesConnections) {
    for (int round = 0; round < 20; ++round) {
        auto created = Server::create(options_);
        ASSERT_TRUE(created) << created.error().message;
        auto server = std::move(created).value();
        ASSERT_TRUE(server->listen());
        const auto port = server->port();
        server->stop();
        EXPECT_TRUE(connectionRefused(port)) << "round " << round;
    }
}

TEST_F(LifecycleTest, BadDataFolderIsReported) {
    options_.dataDir = dir_ / "file-not-folder";
    std::ofstream(options_.dataDir) << "x";
    auto started = Server::start(options_);
    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().message.empty());
}

// The real binary, running; its stdout is readable from `out`. A child not waited for is killed
// and reaped when the Child goes, so a failed assertion leaves no server behind.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;

    Child() = default;
    Child(pid_t p, FILE* o) : pid(p), out(o) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out) std::fclose(out);
    }
    // Waits for the exit; the exit code, or 128 + the signal.
    int wait() {
        int status = 0;
        const pid_t waited = ::waitpid(pid, &status, 0);
        pid = -1;
        if (waited <= 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

Child spawnServer(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        std::string binary = PLOVIK_SERVER_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, ::fdopen(fds[0], "r")};
}

TEST_F(LifecycleTest, BinaryPrintsItsPortAndExitsCleanlyOnSigterm) {
    placeTestKey(dir_ / "bin", 0);
    Child child = spawnServer({"--listen", "127.0.0.1:0", "--data", (dir_ / "bin").string(), "--dev-issuer"});
    ASSERT_GT(child.pid, 0);
    ASSERT_NE(child.out, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, child.out), nullptr);
    std::string first(line);
    ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    const int port = std::stoi(first.substr(std::string("listening on 127.0.0.1:").size()));
    ASSERT_GT(port, 0);
    HttpClient c("127.0.0.1", static_cast<std::uint16_t>(port));
    EXPECT_EQ(c.request("GET", "/healthz").status, 200);
    EXPECT_EQ(c.request("POST", "/dev/token", "email=a%40b.c", {{"Content-Type", "application/x-www-form-urlencoded"}})
                  .status,
              200);
    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(LifecycleTest, BinaryHelpAndBadArguments) {
    Child help = spawnServer({"--help"});
    ASSERT_GT(help.pid, 0);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, help.out), nullptr);
    EXPECT_EQ(std::string(line).rfind("usage: plovik-server", 0), 0u);
    EXPECT_EQ(help.wait(), 0);
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--listen", "nonsense"},
                                                std::vector<std::string>{"--listen", "127.0.0.1:0"},
                                                // Beyond loopback cloud writes are signed-in unless
                                                // told otherwise, which needs a token verifier.
                                                std::vector<std::string>{"--listen", "0.0.0.0:0", "--data",
                                                                         (dir_ / "wide").string()},
                                                std::vector<std::string>{"--bogus"}}) {
        Child c = spawnServer(bad);
        ASSERT_GT(c.pid, 0);
        EXPECT_EQ(c.wait(), 2);
    }
}

}  // namespace
}  // namespace server::test
