#pragma once
// A program run by a test: started with posix_spawn (arguments as given, no shell), its
// environment the test's own minus the machine's PLOVIK_ settings plus what the test sets, its
// output to a file or a pipe. Waiting is bounded: a pidfd is polled with a timeout, so a hung
// program fails the test instead of hanging it. The destructor kills and reaps a program still
// running.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> args;           // args[0] is the program's path
        std::map<std::string, std::string> env;  // set (or replaced) in the child's environment
        std::filesystem::path output;            // stdout and stderr go here; empty: stdout to a pipe
                                                 // (readLine) and stderr to errors
        std::filesystem::path errors;            // with a piped stdout; empty: the test's stderr
    };

    explicit ChildProcess(const Options& o) {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            // The machine's own settings must not send a test to another host or provider.
            if (name.rfind("PLOVIK_", 0) == 0 || o.env.count(name)) continue;
            envText.push_back(entry);
        }
        for (const auto& [k, v] : o.env) envText.push_back(k + "=" + v);
        std::vector<char*> argv, envp;
        for (const auto& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (o.output.empty()) {
            if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
            if (!o.errors.empty())
                posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, o.errors.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, o.output.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0) ::close(pipeFds[1]);
        stdoutFd_ = pipeFds[0];
        if (rc != 0) {
            pid_ = -1;
            return;
        }
        pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~ChildProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait(std::chrono::seconds(10));
        }
        if (pidFd_ >= 0) ::close(pidFd_);
        if (stdoutFd_ >= 0) ::close(stdoutFd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0 && pidFd_ >= 0; }
    pid_t pid() const { return pid_; }
    bool running() const { return started() && !exitCode_; }

    // The exit status once the program has ended within timeout; nullopt if it has not (or was
    // killed by a signal: then -signal).
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        if (exitCode_ || !started()) return exitCode_;
        pollfd p{pidFd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return exitCode_;
    }
    void terminate() {
        if (running()) ::kill(pid_, SIGTERM);
    }

    // One line of the program's stdout pipe, within timeout; nullopt at its end or on timeout.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
                std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{stdoutFd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[512];
            const ssize_t n = ::read(stdoutFd_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            pending_.append(buf, static_cast<size_t>(n));
        }
    }

  private:
    pid_t pid_ = -1;
    int pidFd_ = -1;
    int stdoutFd_ = -1;
    std::string pending_;
    std::optional<int> exitCode_;
};

}  // namespace testsupport
