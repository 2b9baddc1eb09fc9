// Throughput of plovik-server's read and count endpoints over real loopback HTTP: the health check,
// the game list, one play count, and counting a play (one database increment per request). In-process servers on
// ephemeral ports, one per worker-thread count (the first argument), each serving a temporary data
// folder that holds 50 published games; the benchmark threads are the clients.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "bench/bench_folder.h"
#include "server/server.h"
#include "server/testing/http_client.h"

namespace {

namespace fs = std::filesystem;
using server::testing::HttpClient;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "server_bench: %s\n", why.c_str());
    std::exit(1);
}

class BenchServer {
public:
    explicit BenchServer(unsigned threads) {
        server::ServerOptions o;
        o.dataDir = dir_.path();
        o.devIssuer = true;
        o.threads = threads;
        o.log = [](std::string_view) {};  // the benchmark measures serving, not logging to a terminal
        auto started = server::Server::start(o);
        if (!started) fail(started.error().message);
        server_ = std::move(started).value();
        HttpClient c("127.0.0.1", port());
        auto tokenReply = c.request("POST", "/dev/token", "name=Bench&email=bench%40example.org",
                                    {{"Content-Type", "application/x-www-form-urlencoded"}});
        const auto tokenJson = nlohmann::json::parse(tokenReply.body, nullptr, false);
        if (tokenReply.status != 200 || !tokenJson.contains("idToken")) fail("no dev token: " + tokenReply.body);
        const std::string token = tokenJson["idToken"].get<std::string>();
        for (int i = 0; i < 50; ++i) {
            const auto r = c.request("POST", "/api/addgame?username=bench%40example.org&gamename=Game" +
                                                 std::to_string(i), "", {{"Authorization", "Bearer " + token}});
            if (r.status != 200) fail("publishing failed: " + r.body);
        }
        // The list benchmark must time a list of 50 games, not an empty one.
        const auto list = nlohmann::json::parse(c.request("GET", "/api/checkgames").body, nullptr, false);
        if (!list.is_array() || list.size() != 50) fail("the game list does not hold the 50 games");
    }
    ~BenchServer() { server_->stop(); }
    std::uint16_t port() const { return server_->port(); }

private:
    bench::BenchFolder dir_{"server-bench"};  // made before the server, removed after it stopped
    std::unique_ptr<server::Server> server_;
};

// One server per worker-thread count, made by whichever benchmark thread asks first and kept until
// the program ends.
BenchServer& benchServer(unsigned threads) {
    static std::mutex mutex;
    static std::map<unsigned, std::unique_ptr<BenchServer>> servers;
    std::lock_guard lock(mutex);
    auto& s = servers[threads];
    if (!s) s = std::make_unique<BenchServer>(threads);
    return *s;
}

void runRequests(benchmark::State& state, const char* method, const std::string& target) {
    HttpClient client("127.0.0.1", benchServer(static_cast<unsigned>(state.range(0))).port());
    std::int64_t failures = 0;
    for (auto _ : state) {
        auto reply = client.request(method, target);
        if (reply.status != 200) ++failures;
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations());
    if (failures) state.SkipWithError("a request failed");
}

void BM_Healthz(benchmark::State& state) { runRequests(state, "GET", "/healthz"); }
void BM_CheckGames(benchmark::State& state) { runRequests(state, "GET", "/api/checkgames"); }
void BM_CheckScore(benchmark::State& state) { runRequests(state, "GET", "/api/checkscorepergame?gamename=Game7"); }
void BM_AddScore(benchmark::State& state) { runRequests(state, "POST", "/api/addscore?username=Game7&score=1"); }

// server_threads: the server's worker threads; threads: the clients, one connection each.
// "/healthz" touches no storage: it is the cost of the listener alone.
BENCHMARK(BM_Healthz)->ArgName("server_threads")->Arg(2)->Arg(8)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CheckGames)->ArgName("server_threads")->Arg(2)->Arg(8)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CheckScore)->ArgName("server_threads")->Arg(2)->Arg(8)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_AddScore)->ArgName("server_threads")->Arg(2)->Arg(8)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
