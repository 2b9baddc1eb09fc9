#pragma once
// Runs the real plovik binary (PLOVIK_BINARY, which the test target defines) with shell words, its
// stdout and stderr captured together. It runs as a ChildProcess: without the machine's PLOVIK_
// settings, so that a test never talks to another host, and within kPlovikRunLimit (a run still
// going then is killed and fails).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

inline constexpr std::chrono::seconds kPlovikRunLimit{240};

struct PlovikRun {
    int exitCode = -1;   // -1 when it did not start, did not end in time or was killed
    std::string output;  // stdout and stderr together
};

// Runs the binary with args (shell words, quoted as for sh), in folder cwd when given.
inline PlovikRun runPlovik(const std::string& args, const std::filesystem::path& cwd = {}) {
    TempDir temp("run");
    const std::filesystem::path outputFile = temp.path() / "output.txt";
    const std::string cd = cwd.empty() ? std::string() : "cd '" + cwd.string() + "' && ";
    PlovikRun r;
    {
        ChildProcess p(
            {{"/bin/sh", "-c", cd + "exec " + std::string(PLOVIK_BINARY) + " " + args}, {}, outputFile, {}});
        if (p.started()) r.exitCode = std::max(p.wait(kPlovikRunLimit).value_or(-1), -1);
        if (p.running())
            r.output = "(killed: still running after " + std::to_string(kPlovikRunLimit.count()) + " s)\n";
    }  // a run still going is killed here
    std::error_code ec;
    if (std::filesystem::exists(outputFile, ec)) {
        std::ifstream in(outputFile, std::ios::binary);
        r.output = std::string(std::istreambuf_iterator<char>(in), {}) + r.output;
    }
    return r;
}

}  // namespace testsupport
