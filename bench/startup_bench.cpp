// The app's start, headless, as a player's first run and a later one: plovik started with a
// script whose first step quits, from exec until it has drawn its first frame and exited.
//   FirstRun     a fresh data folder each time (the embedded backend seeds its sample games)
//   LaterRun     the same data folder again
// Counters: peak_rss_mib, the child's peak resident memory (the largest of the runs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"

extern char** environ;

namespace {

// Runs the app once; its peak RSS in KiB, or -1 when it did not exit 0.
long runApp(const std::string& dataDir, const std::string& script) {
    std::vector<std::string> args = {PLOVIK_APP_BINARY, "--headless", "--data-dir", dataDir, "--script", script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

void Start(benchmark::State& state, bool fresh) {
    const bench::BenchFolder folder("startup-bench");
    const std::string script = (folder.path() / "quit.txt").string();
    std::ofstream(script) << "quit\n";
    const std::string later = (folder.path() / "data").string();
    if (!fresh && runApp(later, script) < 0) {
        state.SkipWithError("the app did not start");
        return;
    }
    long peak = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string dir = fresh ? (folder.path() / ("fresh" + std::to_string(run++))).string() : later;
        const long rss = runApp(dir, script);
        if (rss < 0) {
            state.SkipWithError("the app did not exit 0");
            return;
        }
        peak = std::max(peak, rss);
    }
    state.counters["peak_rss_mib"] = static_cast<double>(peak) / 1024.0;
}

void FirstRun(benchmark::State& state) { Start(state, true); }
void LaterRun(benchmark::State& state) { Start(state, false); }
BENCHMARK(FirstRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(LaterRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
