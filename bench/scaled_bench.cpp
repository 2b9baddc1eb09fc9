// The backend on PostgreSQL at a million games: seeding them (COPY into the records' own tables,
// not a million HTTP calls), the newest page and one account's games, and two plovik-server
// instances behind nginx under a mix of 80 % list pages, 15 % plays and 5 % likes at a fixed rate.
//
// PostgreSQL: PLOVIK_TEST_POSTGRES (a schema of the bench's own is made and dropped), else a
// cluster of the bench's own (scripts/services/postgres in a temporary folder). nginx: the
// shipped deploy/nginx/plovik.conf, run from a temporary folder. Every figure comes with the
// machine's load average (load1), as the machine may be shared.
//   build/release/bench/scaled_bench [--benchmark_filter=Mix] [PLOVIK_BENCH_GAMES=N]
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/postgres_records.h"
#include "server/testing/http_client.h"
#include "tests/support/child_process.h"
#include "tests/support/nginx_proxy.h"
#include "tests/support/server_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Game i belongs to account i / 10, so game0 to game9 are Player0's and game10 starts Player1. The
// benchmarks draw accounts below gameCount() / 10, which means a drawn account holds ten seeded
// games.
constexpr int kGamesPerAccount = 10;

// Read again on each call, so the variable must not change during a run: seeding and the random
// draws rely on the same count. Text that is not a number gives 0 from atoi and ends up at the
// floor of 1000.
int gameCount() {
    const char* n = std::getenv("PLOVIK_BENCH_GAMES");
    return n ? std::max(1000, std::atoi(n)) : 1'000'000;
}
std::string gameName(int i) { return "game" + std::to_string(i); }
std::string account(int i) { return "Player" + std::to_string(i) + "@Example.org"; }

double load1() {
    std::ifstream in("/proc/loadavg");
    // Stays 0 when /proc/loadavg cannot be opened, so a load1 of 0 may also mean that there was no
    // reading.
    double l = 0;
    in >> l;
    return l;
}

// Milliseconds at quantile q of sorted durations (seconds).
double quantileMs(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    // The index is q times the count, rounded down: with 5000 samples p50 is sorted[2500] and p999
    // is sorted[4995], the fifth slowest. The clamp keeps q = 1 inside the vector.
    const auto i = std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())));
    return sorted[i] * 1000.0;
}

// Takes its own copy because the quantiles need sorted input; a caller that is done with its
// samples can move them in.
void reportLatencies(benchmark::State& state, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    state.counters["p50_ms"] = quantileMs(seconds, 0.50);
    state.counters["p99_ms"] = quantileMs(seconds, 0.99);
    state.counters["p999_ms"] = quantileMs(seconds, 0.999);
    state.counters["load1"] = load1();
}

// Returns the error text, or an empty string on success, so that callers can chain statements and
// stop at the first failure.
std::string exec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const auto status = PQresultStatus(r);
    // The message belongs to the result, so it is copied into a string before PQclear frees it.
    std::string error = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(r);
    PQclear(r);
    return error;
}

// Rows of a COPY ... FROM STDIN (text format) sent in pieces of about a MiB.
template <class Row>
std::string copyRows(PGconn* c, const std::string& copy, int count, Row row) {
    // A COPY FROM STDIN that was accepted answers PGRES_COPY_IN, which is not an error here
    // although exec() would treat it as one. Only in that state may data be sent.
    PGresult* r = PQexec(c, copy.c_str());
    const bool started = PQresultStatus(r) == PGRES_COPY_IN;
    std::string error = started ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!started) return error;
    std::string piece;
    for (int i = 0; i < count; ++i) {
        row(i, piece);
        // row() appends to piece, so a piece passes 1 MiB by less than one row and its size fits
        // the int that libpq takes. The second condition sends the remainder after the last row;
        // without it the tail of the table would be lost.
        if (piece.size() >= (1u << 20) || i + 1 == count) {
            if (PQputCopyData(c, piece.data(), static_cast<int>(piece.size())) != 1) return PQerrorMessage(c);
            piece.clear();
        }
    }
    // A null message ends the copy normally; any text here would make the server fail it.
    if (PQputCopyEnd(c, nullptr) != 1) return PQerrorMessage(c);
    // Errors in the rows themselves, such as a duplicate key, are reported only after the end of
    // the data. The results must be read until null, or the connection would not accept the next
    // statement.
    while (PGresult* done = PQgetResult(c)) {
        if (PQresultStatus(done) != PGRES_COMMAND_OK) error = PQresultErrorMessage(done);
        PQclear(done);
    }
    return error;
}

// The database, its schema and the records on it, made once for every benchmark of the run.
class World {
public:
    // Built on the first call and destroyed at program exit, which is when the schema is dropped
    // and the bench's own cluster stopped.
    static World& get() {
        static World world;
        return world;
    }
    const std::string& error() const { return error_; }
    // Valid only while error() is empty: when opening failed, records_ is null. The benchmarks
    // call ensureSeeded() first, which passes that error on.
    server::storage::PostgresRecords& records() { return *records_; }
    const std::string& conninfo() const { return uri_; }
    const std::string& schema() const { return schema_; }
    const fs::path& folder() const { return folder_; }
    // Set by ensureSeeded() only after every step succeeded; seedSeconds has no meaning before
    // that.
    bool seeded = false;
    double seedSeconds = 0;

private:
    // Does not throw for a failed start or open but leaves the reason in error_. The process id in
    // the folder and schema names keeps two runs on one machine or database apart.
    World() {
        folder_ = fs::temp_directory_path() / ("plovik-scaled-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        const char* given = std::getenv("PLOVIK_TEST_POSTGRES");
        uri_ = given ? given : startCluster();
        if (uri_.empty()) return;
        schema_ = "bench_" + std::to_string(::getpid());
        server::storage::PgOptions o;
        o.conninfo = uri_;
        o.schema = schema_;
        o.poolSize = 4;
        auto opened = server::storage::PostgresRecords::open(o);
        if (!opened) {
            error_ = "cannot open the records: " + opened.error().message;
            return;
        }
        records_ = std::move(opened).value();
    }
    ~World() {
        // The records go first, so that their pool is gone before the schema under it is dropped.
        records_.reset();
        if (!schema_.empty() && !uri_.empty()) {
            PGconn* c = PQconnectdb(uri_.c_str());
            // DROP ... CASCADE sends notices about the objects it takes along; the empty processor
            // keeps them out of the benchmark's output.
            PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
            (void)exec(c, "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
            PQfinish(c);
        }
        // A server named by the environment is left running. The bench's own must stop before the
        // folder is removed, because its data lies inside.
        if (ownCluster_) {
            testsupport::ChildProcess stop({{"/bin/bash", script(), "stop", (folder_ / "postgres").string()},
                                            {}, folder_ / "stop.log", {}});
            stop.wait(std::chrono::seconds(60));
        }
        // The error_code form does not throw on a file that cannot be removed; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    static std::string script() { return std::string(PLOVIK_SOURCE_DIR) + "/scripts/services/postgres"; }
    // Runs the start script and picks the connection URI out of the export line it prints. On
    // failure it returns an empty string with error_ set.
    std::string startCluster() {
        testsupport::ChildProcess p(
            {{"/bin/bash", script(), "start", (folder_ / "postgres").string()}, {}, {}, folder_ / "postgres.log"});
        const std::string prefix = "export PLOVIK_TEST_POSTGRES=";
        std::string uri;
        while (auto line = p.readLine(std::chrono::seconds(60)))
            if (line->rfind(prefix, 0) == 0) uri = line->substr(prefix.size());
        // No exit status counts as -1 and thus as a failure, and so does a clean exit that printed
        // no URI.
        if (p.wait(std::chrono::seconds(60)).value_or(-1) != 0 || uri.empty()) {
            error_ = "cannot start PostgreSQL (see " + (folder_ / "postgres.log").string() + ")";
            return {};
        }
        // Set only after a successful start, so the destructor never tries to stop a cluster that
        // did not come up.
        ownCluster_ = true;
        return uri;
    }

    fs::path folder_;
    std::string uri_;
    std::string schema_;
    bool ownCluster_ = false;
    std::unique_ptr<server::storage::PostgresRecords> records_;
    std::string error_;
};

// Seeds the games once per run (the first benchmark that needs them pays); the error or "".
std::string ensureSeeded() {
    World& w = World::get();
    if (!w.error().empty()) return w.error();
    if (w.seeded) return {};
    const int games = gameCount();
    // The measured time covers the connection, both copies, the commit and ANALYZE.
    const auto start = Clock::now();
    PGconn* c = PQconnectdb(w.conninfo().c_str());
    std::string error = PQstatus(c) == CONNECTION_OK ? "" : PQerrorMessage(c);
    // The statements below name their tables without a schema, so this setting is what directs
    // them to the bench's own tables.
    if (error.empty()) error = exec(c, "SET search_path TO " + w.schema());
    // One transaction for claims and listings: if a step before COMMIT fails, closing the
    // connection rolls both back.
    if (error.empty()) error = exec(c, "BEGIN");
    // The rows a publication through the records would make: the claim, then the listing in
    // publication order (seq 1 the oldest), e-mails as given beside their lower-cased keys.
    if (error.empty())
        error = copyRows(c, "COPY claims(name, owner, owner_key, claimed_at) FROM STDIN", games, [](int i, std::string& out) {
            const std::string email = account(i / kGamesPerAccount);
            std::string key = email;
            // The unsigned char parameter matters, since tolower is undefined for negative values
            // other than EOF.
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
            out += gameName(i) + '\t' + email + '\t' + key + "\t1800000000\n";
        });
    if (error.empty())
        error = copyRows(c, "COPY listings(name, seq, owner, owner_key) FROM STDIN", games, [](int i, std::string& out) {
            const std::string email = account(i / kGamesPerAccount);
            std::string key = email;
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
            out += gameName(i) + '\t' + std::to_string(i + 1) + '\t' + email + '\t' + key + '\n';
        });
    // Rows copied with explicit seq values do not advance the sequence. After this call the next
    // value is games + 1, so a later publication does not reuse a number.
    if (error.empty()) error = exec(c, "SELECT setval('listing_seq', " + std::to_string(games) + ")");
    if (error.empty()) error = exec(c, "UPDATE list_version SET version = version + 1");
    if (error.empty()) error = exec(c, "COMMIT");
    // Gives the planner statistics of the filled tables; without them it could choose plans made
    // for empty ones until autovacuum caught up.
    if (error.empty()) error = exec(c, "ANALYZE");
    PQfinish(c);
    if (!error.empty()) return "seeding failed: " + error;
    w.seedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    w.seeded = true;
    return {};
}

void BM_Seed(benchmark::State& state) {
    for (auto _ : state) {
        if (auto e = ensureSeeded(); !e.empty()) {
            state.SkipWithError(e.c_str());
            return;
        }
        // Reports the stored duration rather than the time of this call, so the figure holds even
        // if another benchmark has already done the seeding.
        state.SetIterationTime(World::get().seedSeconds);
    }
    state.counters["games"] = gameCount();
    state.counters["seconds"] = World::get().seedSeconds;
    state.counters["load1"] = load1();
}
// One iteration, because seeding happens once per run and a second would only report the same
// number.
BENCHMARK(BM_Seed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The newest page (20 games) and one account's games, each through the records as a route asks.
void BM_Page(benchmark::State& state) {
    if (auto e = ensureSeeded(); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    const bool byOwner = state.range(0) == 1;
    auto& records = World::get().records();
    // A fixed seed, so each run asks for the same sequence of accounts.
    std::mt19937 rng(7);
    std::vector<double> seconds;
    for (auto _ : state) {
        std::optional<std::string> owner;
        // The owner is drawn before the clock is read, which keeps building the string out of the
        // measured time.
        if (byOwner) owner = account(static_cast<int>(rng() % static_cast<unsigned>(gameCount() / kGamesPerAccount)));
        const auto t0 = Clock::now();
        auto page = records.listPage(std::nullopt, 20, owner);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!page || page->games.empty()) {
            state.SkipWithError("no page");
            return;
        }
        benchmark::DoNotOptimize(page);
    }
    reportLatencies(state, seconds);
}
BENCHMARK(BM_Page)->Arg(0)->Arg(1)->ArgName("by_owner")->Iterations(5000)->Unit(benchmark::kMicrosecond);

// One account's games as the app asks for them ("/api/checkgames2"), from one instance.
void BM_OwnerListOverHttp(benchmark::State& state) {
    if (auto e = ensureSeeded(); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    World& w = World::get();
    std::string records = w.conninfo();
    // Appends a URI parameter, so conninfo must be in URI form: the first parameter follows a
    // question mark, later ones an ampersand. %3D is the encoded equals sign, and the option makes
    // the server's connections use the bench's schema.
    records += (records.find('?') == std::string::npos ? "?" : "&");
    records += "options=-csearch_path%3D" + w.schema();
    testsupport::ServerProcess server(PLOVIK_SERVER_BINARY,
                                      {"--data", (w.folder() / "alone").string(), "--records", records, "--threads", "4"},
                                      {}, w.folder() / "alone.log");
    if (!server.ready()) {
        state.SkipWithError("the instance did not start");
        return;
    }
    server::testing::HttpClient c("127.0.0.1", server.port());
    std::mt19937 rng(11);
    std::vector<double> seconds;
    for (auto _ : state) {
        const std::string who = account(static_cast<int>(rng() % static_cast<unsigned>(gameCount() / kGamesPerAccount)));
        const auto t0 = Clock::now();
        const auto r = c.request("GET", "/api/checkgames2?username=" + who);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        // A very short body counts as a failure too, since an empty list could also come with
        // status 200 and would make the timing meaningless.
        if (r.status != 200 || r.body.size() < 20) {
            state.SkipWithError("no list");
            return;
        }
    }
    reportLatencies(state, seconds);
}
BENCHMARK(BM_OwnerListOverHttp)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Two instances behind nginx, open loop: each of the connections sends at its own fixed pace, and
// a request's time counts from when it was due, so a slow answer also counts against those queued
// behind it.
void BM_MixBehindNginx(benchmark::State& state) {
    if (auto e = ensureSeeded(); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    if (testsupport::nginxBinary().empty()) {
        state.SkipWithError("nginx is not installed");
        return;
    }
    World& w = World::get();
    const double rate = static_cast<double>(state.range(0));
    constexpr int kConnections = 64;
    const auto duration = std::chrono::seconds(10);
    std::vector<std::unique_ptr<testsupport::ServerProcess>> servers;
    std::string records = w.conninfo();
    records += (records.find('?') == std::string::npos ? "?" : "&");
    records += "options=-csearch_path%3D" + w.schema();
    // Both instances share the records in PostgreSQL, but each has a data folder and a log of its
    // own.
    for (int i = 0; i < 2; ++i) {
        servers.push_back(std::make_unique<testsupport::ServerProcess>(
            PLOVIK_SERVER_BINARY,
            std::vector<std::string>{"--data", (w.folder() / ("instance" + std::to_string(i))).string(), "--records",
                                     records, "--threads", "4"},
            std::map<std::string, std::string>{}, w.folder() / ("instance" + std::to_string(i) + ".log")));
        if (!servers.back()->ready()) {
            state.SkipWithError("an instance did not start");
            return;
        }
    }
    testsupport::NginxOptions no;
    no.shippedConfig = fs::path(PLOVIK_SOURCE_DIR) / "deploy" / "nginx" / "plovik.conf";
    no.folder = w.folder() / "nginx";
    no.workers = 2;
    // The ports are known once the instances are ready, so nginx comes after them. Being declared
    // later, it is also destroyed before its upstreams.
    for (auto& s : servers) no.upstreams.push_back(s->port());
    testsupport::NginxProxy nginx(no);
    if (!nginx.ready()) {
        state.SkipWithError(nginx.error().c_str());
        return;
    }

    const int games = gameCount(), accounts = games / kGamesPerAccount;
    // One vector per connection thread, so samples are stored without a lock; they are merged only
    // after the join.
    std::vector<std::vector<double>> perThread(kConnections);
    std::atomic<int> errors{0};
    for (auto _ : state) {
        // The rate is shared by all connections: at 5000 requests per second each of the 64 sends
        // every 64 / 5000 s = 12.8 ms.
        const auto interval = std::chrono::duration<double>(kConnections / rate);
        // The 100 ms lead lets the threads start and create their clients before the first request
        // is due.
        const auto start = Clock::now() + std::chrono::milliseconds(100);
        std::vector<std::thread> threads;
        for (int t = 0; t < kConnections; ++t)
            threads.emplace_back([&, t] {
                server::testing::HttpClient c("127.0.0.1", nginx.port(), std::chrono::seconds(5));
                std::mt19937 rng(static_cast<unsigned>(t));
                // Spreads the first requests evenly over one interval, 12.8 / 64 = 0.2 ms apart,
                // instead of sending 64 at once.
                auto due = start + std::chrono::duration_cast<Clock::duration>(interval * (t / double(kConnections)));
                while (due < start + duration) {
                    // Returns at once when due has passed, so a connection that fell behind sends
                    // without a pause until it has caught up.
                    std::this_thread::sleep_until(due);
                    const unsigned pick = rng() % 100;
                    server::testing::HttpReply r;
                    // 0 to 79 asks for a list, 80 to 94 adds a play and 95 to 99 adds a like.
                    if (pick < 80)
                        r = c.request("GET", "/api/checkgames2?username=" +
                                                 account(static_cast<int>(rng() % static_cast<unsigned>(accounts))));
                    else
                        r = c.request("POST", std::string(pick < 95 ? "/api/addscore" : "/api/addlikes") +
                                                  "?username=" + gameName(static_cast<int>(rng() % static_cast<unsigned>(games))) +
                                                  "&score=1");
                    // A failed request is counted here and its time is still recorded, so the
                    // quantiles should be read together with errors.
                    if (r.status != 200) ++errors;
                    // Example at 12.8 ms: if the first answer takes 30 ms, the second request
                    // leaves 17.2 ms late, and with a 2 ms answer it is recorded as 19.2 ms.
                    perThread[static_cast<std::size_t>(t)].push_back(std::chrono::duration<double>(Clock::now() - due).count());
                    // Advances from the planned time, not from now; otherwise a slow answer would
                    // lower the rate and hide the delay.
                    due += std::chrono::duration_cast<Clock::duration>(interval);
                }
            });
        for (auto& th : threads) th.join();
        // The nominal ten seconds, not the wall time, which also includes the lead and any
        // requests finishing late.
        state.SetIterationTime(std::chrono::duration<double>(duration).count());
    }
    std::vector<double> all;
    for (auto& v : perThread) all.insert(all.end(), v.begin(), v.end());
    state.counters["req_per_s"] = static_cast<double>(all.size()) / std::chrono::duration<double>(duration).count();
    state.counters["errors"] = errors.load();
    reportLatencies(state, std::move(all));
}
// A single iteration already lasts ten seconds. More would add samples to perThread while
// req_per_s still divides by one duration.
BENCHMARK(BM_MixBehindNginx)->Arg(5000)->ArgName("rate")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
