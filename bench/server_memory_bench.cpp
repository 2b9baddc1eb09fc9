// Peak memory of a real plovik-server process while 128 clients ask for a large reply and read
// none of it: a 16 MiB cloud object, and an 8 MiB thumbnail of the backend. Each client reads only
// the status line and headers, so the server has begun every reply; its peak resident size (the
// kernel's VmHWM) is then what those replies cost. The resident size after the clients have gone
// shows whether the memory is given back. Counters in MB (10^6 bytes); the goal is a peak under 100.
// BM_FullUploads: 256 clients each send a 16 MiB object upload (the route's limit) but its last
// byte, so the server holds every body at once (peak_MB), then the rest, so that every upload is
// handled (peak_answered_MB); the goal is a peak under 300.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_folder.h"
#include "server/testing/http_client.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using server::testing::HttpClient;
using server::testing::StalledReader;

constexpr int kClients = 128;
const std::vector<std::string> kServerArgsForUploads{"--max-connections", "300"};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "server_memory_bench: %s\n", why.c_str());
    std::exit(1);
}

// A plovik-server child on an ephemeral port with a fresh data folder; stopped with SIGTERM and
// its folder removed when the object goes. Waits are bounded, so a server that hangs ends the run.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& extraArgs = {}) : process_(options(dir_.path(), extraArgs)) {
        if (!process_.started()) fail("cannot start " PLOVIK_SERVER_BINARY);
        const auto first = process_.readLine(std::chrono::seconds(30));
        if (!first) fail("the server printed no address");
        const std::string prefix = "listening on 127.0.0.1:";
        if (first->rfind(prefix, 0) != 0) fail("unexpected first line: " + *first);
        port_ = static_cast<std::uint16_t>(std::stoi(first->substr(prefix.size())));
    }
    ~ServerProcess() {
        process_.terminate();
        process_.wait(std::chrono::seconds(30));
    }
    std::uint16_t port() const { return port_; }

    // A "Vm..." figure of /proc/PID/status in bytes.
    double statusBytes(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(process_.pid()) + "/status");
        std::string name;
        long kb = 0;
        while (in >> name) {
            if (name == key + ":" && in >> kb) return kb * 1024.0;
            in.ignore(1 << 12, '\n');
        }
        fail("no " + key + " for the server");
    }

private:
    static testsupport::ChildProcess::Options options(const fs::path& dir, const std::vector<std::string>& extraArgs) {
        // Every client of a bench comes from one address: its own cap would be what is measured.
        std::vector<std::string> args{PLOVIK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data", dir.string(),
                                      "--dev-issuer", "--max-connections-per-address", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return {args, {}, {}, {}};
    }

    bench::BenchFolder dir_{"memory-bench"};  // outlives the server, which is stopped first
    testsupport::ChildProcess process_;
    std::uint16_t port_ = 0;
};

void stalledReaders(benchmark::State& state, const std::string& target,
                    const std::function<void(HttpClient&)>& store) {
    for (auto _ : state) {
        ServerProcess server;
        HttpClient http("127.0.0.1", server.port(), std::chrono::seconds(60));
        store(http);
        const double before = server.statusBytes("VmRSS");
        {
            std::vector<std::unique_ptr<StalledReader>> clients;
            for (int i = 0; i < kClients; ++i)
                clients.push_back(std::make_unique<StalledReader>(
                    "127.0.0.1", server.port(), "GET " + target + " HTTP/1.1\r\nHost: bench\r\n\r\n"));
            for (auto& c : clients)
                if (c->readHead(std::chrono::seconds(30)).rfind("HTTP/1.1 200", 0) != 0)
                    fail("a reader got no 200 for " + target);
            state.counters["peak_MB"] = server.statusBytes("VmHWM") / 1e6;
        }
        // The readers have gone; give the server a moment to notice and free what it held.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["before_MB"] = before / 1e6;
        state.counters["after_MB"] = server.statusBytes("VmRSS") / 1e6;
    }
}

void BM_StalledReadersOfA16MiBObject(benchmark::State& state) {
    stalledReaders(state, "/v0/b/bench/o/big?alt=media", [](HttpClient& http) {
        const auto r = http.request("POST", "/v0/b/bench/o?name=big", std::string(16u << 20, 'o'),
                                    {{"Content-Type", "application/octet-stream"}});
        if (r.status != 200) fail("object upload: " + std::to_string(r.status) + " " + r.body + r.error);
    });
}

void BM_StalledReadersOfAn8MiBThumbnail(benchmark::State& state) {
    stalledReaders(state, "/images/big.png", [](HttpClient& http) {
        const auto t = http.request("POST", "/dev/token", "email=bench%40example.org",
                                    {{"Content-Type", "application/x-www-form-urlencoded"}});
        const auto json = nlohmann::json::parse(t.body, nullptr, false);
        if (t.status != 200 || !json.contains("idToken")) fail("no dev token: " + t.body);
        const std::string boundary = "benchBoundary";
        const std::string body = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.png\"\r\n"
                                 "Content-Type: image/png\r\n\r\n" +
                                 std::string((8u << 20) - 4096, 'p') + "\r\n--" + boundary + "--\r\n";
        const auto r = http.request("POST", "/uploadimage.php", body,
                                    {{"Authorization", "Bearer " + json["idToken"].get<std::string>()},
                                     {"Content-Type", "multipart/form-data; boundary=" + boundary}});
        if (r.status != 200) fail("thumbnail upload: " + std::to_string(r.status) + " " + r.body + r.error);
    });
}

// One upload on a blocking socket: the head and all of the body but its last byte go at once;
// finish() sends that byte and reads the status line.
class HeldUpload {
public:
    HeldUpload(std::uint16_t port, const std::string& name, const std::string& body) : body_(body) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("connect");
        const std::string head = "POST /v0/b/bench/o?name=" + name +
                                 " HTTP/1.1\r\nHost: bench\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        sendAll(head.data(), head.size());
        sendAll(body_.data(), body_.size() - 1);
    }
    ~HeldUpload() { ::close(fd_); }
    HeldUpload(const HeldUpload&) = delete;
    HeldUpload& operator=(const HeldUpload&) = delete;

    std::string finish() {
        sendAll(body_.data() + body_.size() - 1, 1);
        char status[12] = {};
        std::size_t got = 0;
        while (got < sizeof status) {
            const ssize_t n = ::recv(fd_, status + got, sizeof status - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return std::string(status, got);
    }

private:
    void sendAll(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (n <= 0) fail("send");
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    int fd_ = -1;
    const std::string& body_;
};

void BM_FullUploads(benchmark::State& state) {
    constexpr int kUploads = 256;
    const std::string body(16u << 20, 'u');
    for (auto _ : state) {
        // Room for every upload at once: the caps are not what this measures.
        ServerProcess server(kServerArgsForUploads);
        const double before = server.statusBytes("VmRSS");
        std::vector<std::unique_ptr<HeldUpload>> uploads;
        for (int i = 0; i < kUploads; ++i) {
            std::string name = "u";
            name += std::to_string(i);
            uploads.push_back(std::make_unique<HeldUpload>(server.port(), name, body));
        }
        // Sent means taken by the kernel; let the server read what its buffers still hold.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["peak_MB"] = server.statusBytes("VmHWM") / 1e6;
        int answered = 0;
        for (auto& u : uploads) answered += u->finish().rfind("HTTP/1.1 ", 0) == 0;
        if (answered != kUploads) fail("only " + std::to_string(answered) + " uploads were answered");
        // Then the handlers, a few at once, have taken the bodies whole (the stores want bytes).
        state.counters["peak_answered_MB"] = server.statusBytes("VmHWM") / 1e6;
        uploads.clear();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["before_MB"] = before / 1e6;
        state.counters["after_MB"] = server.statusBytes("VmRSS") / 1e6;
    }
}

BENCHMARK(BM_StalledReadersOfA16MiBObject)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StalledReadersOfAn8MiBThumbnail)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullUploads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
