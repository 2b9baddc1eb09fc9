// The idle cost of the hub in a window: the real plovik opens its window on the hub (with the
// embedded backend and the sample games), settles for a few seconds, and then the CPU time of the
// whole process (every thread: the frame loop, the driver's rasteriser threads, the backend) is
// measured over 10 s of wall time while nobody touches it. The goal is under 5 % of one core.
//
// The display: SDL's offscreen video driver when SDL_VIDEODRIVER=offscreen; else $DISPLAY when
// set; else an Xvfb of our own when Xvfb is installed; else the offscreen driver. The first visit
// runs headless on simulated time beforehand, so the window opens on a hub that shows the sample
// games' tiles. The counter idle_cpu_percent is CPU seconds / wall seconds × 100.
// PLOVIK_IDLE_BENCH_BINARY names another plovik to measure (an older build, to compare).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSettleSeconds = 6;
constexpr double kMeasureSeconds = 10;

// user + system CPU seconds of a live process, from /proc.
std::optional<double> cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoll(f);
        if (i == 15) stime = std::stoll(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (auto& e : extraEnv) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// An X server of our own on a free display number (Xvfb picks it and writes it to a pipe).
struct OwnXvfb {
    pid_t pid = -1;
    std::string display;
    ~OwnXvfb() { stop(pid); }
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "800x1100x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool ok = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (!ok) {
            pid = -1;
            close(fds[0]);
            return false;
        }
        char buf[32] = {};
        const ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0) return false;
        display = ":" + std::string(buf, static_cast<size_t>(n));
        while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
        return true;
    }
};

void BM_IdleHubInWindow(benchmark::State& state) {
    std::vector<std::string> env;
    OwnXvfb xvfb;
    std::string where;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::string(driver) == "offscreen") {
        where = "SDL offscreen";
    } else if (const char* d = std::getenv("DISPLAY"); d && *d) {
        where = std::string("DISPLAY ") + d;
    } else if (xvfb.start()) {
        env.push_back("DISPLAY=" + xvfb.display);
        where = "own Xvfb " + xvfb.display;
    } else {
        env.push_back("SDL_VIDEODRIVER=offscreen");
        where = "SDL offscreen";
    }
    const fs::path data = fs::temp_directory_path() / ("plovik-idle-bench-" + std::to_string(getpid()));
    fs::remove_all(data);
    const char* other = std::getenv("PLOVIK_IDLE_BENCH_BINARY");
    const std::string binary = other && *other ? other : PLOVIK_BINARY;
    for (auto _ : state) {
        // The first visit waits for the sample games' thumbnails: run it headless on simulated time,
        // so that the window opens on a hub that shows its tiles at once.
        const pid_t warm = spawn({binary, "--headless", "--manual-clock", "--seconds", "100", "--data-dir",
                                  (data / "data").string()},
                                 {});
        if (warm <= 0 || waitpid(warm, nullptr, 0) != warm) {
            state.SkipWithError("cannot run plovik headless");
            break;
        }
        const auto total = std::to_string(kSettleSeconds + kMeasureSeconds + 30);
        const pid_t pid = spawn({binary, "--data-dir", (data / "data").string(), "--screen", "runner3",
                                 "--seconds", total},
                                env);
        if (pid <= 0) {
            state.SkipWithError("cannot start plovik");
            break;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
        const auto cpu0 = cpuSeconds(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
        const auto cpu1 = cpuSeconds(pid);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        stop(pid);
        if (!cpu0 || !cpu1) {
            state.SkipWithError("plovik ended before the measurement did");
            break;
        }
        state.SetIterationTime(wall);
        state.counters["idle_cpu_percent"] = (*cpu1 - *cpu0) / wall * 100.0;
    }
    state.SetLabel(where);
    fs::remove_all(data);
}
BENCHMARK(BM_IdleHubInWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
