// Peak memory of a real plovik-server process while 128 clients ask for a large reply and read
// none of it: a 16 MiB cloud object, and an 8 MiB thumbnail of the backend. Each client reads only
// the status line and headers, so the server has begun every reply; its peak resident size (the
// kernel's VmHWM) is then what those replies cost. The resident size after the clients have gone
// shows whether the memory is given back. Counters in MB (10^6 bytes); the goal is a peak under 100.
#include <benchmark/benchmark.h>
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

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "server_memory_bench: %s\n", why.c_str());
    std::exit(1);
}

// A plovik-server child on an ephemeral port with a fresh data folder; stopped with SIGTERM and
// its folder removed when the object goes. Waits are bounded, so a server that hangs ends the run.
class ServerProcess {
public:
    ServerProcess() : process_(options(dir_.path())) {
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
    static testsupport::ChildProcess::Options options(const fs::path& dir) {
        return {{PLOVIK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data", dir.string(), "--dev-issuer"}, {}, {}, {}};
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

BENCHMARK(BM_StalledReadersOfA16MiBObject)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StalledReadersOfAn8MiBThumbnail)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
