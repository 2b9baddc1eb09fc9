// Throughput of plovik-server's read and count endpoints over real loopback HTTP: the game list,
// one play count, and counting a play (one database increment per request). One in-process server
// on an ephemeral port serves a temporary data folder holding 50 published games.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "net/url_encoding.h"
#include "server/server.h"
#include "server/testing/http_client.h"

namespace {

namespace fs = std::filesystem;
using server::testing::HttpClient;

class BenchServer {
public:
    BenchServer() {
        dir_ = fs::temp_directory_path() / ("plovik-server-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        server::ServerOptions o;
        o.dataDir = dir_;
        o.devIssuer = true;
        o.log = [](std::string_view) {};  // the benchmark measures serving, not logging to a terminal
        std::string error;
        server_ = server::Server::start(o, error);
        if (!server_) {
            std::fprintf(stderr, "server_bench: %s\n", error.c_str());
            std::exit(1);
        }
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
    [[noreturn]] static void fail(const std::string& why) {
        std::fprintf(stderr, "server_bench: %s\n", why.c_str());
        std::exit(1);
    }
    ~BenchServer() {
        server_->stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::uint16_t port() const { return server_->port(); }

private:
    fs::path dir_;
    std::unique_ptr<server::Server> server_;
};

BenchServer& benchServer() {
    static BenchServer s;
    return s;
}

void runRequests(benchmark::State& state, const char* method, const std::string& target) {
    HttpClient client("127.0.0.1", benchServer().port());
    std::int64_t failures = 0;
    for (auto _ : state) {
        auto reply = client.request(method, target);
        if (reply.status != 200) ++failures;
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations());
    if (failures) state.SkipWithError("a request failed");
}

void BM_CheckGames(benchmark::State& state) { runRequests(state, "GET", "/api/checkgames"); }
void BM_CheckScore(benchmark::State& state) { runRequests(state, "GET", "/api/checkscorepergame?gamename=Game7"); }
void BM_AddScore(benchmark::State& state) { runRequests(state, "POST", "/api/addscore?username=Game7&score=1"); }

BENCHMARK(BM_CheckGames)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CheckScore)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_AddScore)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
