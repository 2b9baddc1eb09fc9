#pragma once
// Runs the real plovik binary (PLOVIK_BINARY) with shell words, its output captured, with the
// machine's backend settings removed so that a test never talks to another host.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace app_test {

struct Outcome {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs the binary with args (shell words), in folder cwd when given.
inline Outcome run(const std::string& args, const std::filesystem::path& cwd = {}) {
    Outcome r;
    const std::string cd = cwd.empty() ? std::string() : "cd '" + cwd.string() + "' && ";
    // The machine's own backend settings must not send a test to another host.
    const std::string cmd = cd + "env -u PLOVIK_BACKEND_HOST -u PLOVIK_CLOUD_HOST -u PLOVIK_LEVEL_FILE_HOST " +
                            std::string(PLOVIK_BINARY) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace app_test
