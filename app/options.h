#pragma once
// The command line of plovik.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/engine/log.h"

namespace app {

struct Options {
    bool headless = false;
    bool manualClock = false;
    std::filesystem::path dataDir;   // empty: the default data folder
    std::string backend;             // empty: the setting, else the embedded backend
    std::string screen;              // empty: build index 0
    std::filesystem::path script;    // automation script
    std::optional<double> seconds;   // run this long, then exit; unset: until quit
    bool verbose = false;            // echo the log's info lines in an interactive run too
    bool help = false;
    std::string link;                // "plovik://game/NAME" given as an argument; empty: none
};

// The lowest log level echoed to stderr. An interactive run (a window on the real clock, no
// script) echoes warnings and errors; --verbose, scripts, headless and manual-clock runs echo
// every line, because tests and scripts read the info lines there.
engine::LogLevel stderrLogLevel(const Options& options);

// Parses argv; a usage error is one line ("unknown option '--fly'").
base::Result<Options> parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace app
