#pragma once
// The command line of plovik.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace app {

struct Options {
    bool headless = false;
    bool manualClock = false;
    std::filesystem::path dataDir;   // empty: the default data folder
    std::string backend;             // empty: the setting, else the embedded backend
    std::string screen;              // empty: build index 0
    std::filesystem::path script;    // automation script
    std::optional<double> seconds;   // run this long, then exit; unset: until quit
    bool help = false;
};

// Parses argv; a usage error is one line ("unknown option '--fly'").
base::Result<Options> parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace app
