#include "app/options.h"

#include <charconv>

namespace app {

std::string usage() {
    return "Usage: plovik [options]\n"
           "Make, share and play small 3D games.\n"
           "\n"
           "  --headless          render offscreen, no window\n"
           "  --manual-clock      step simulated time at 60 frames a second as fast as possible,\n"
           "                      waiting for network replies before time moves on (for tests)\n"
           "  --screen NAME       open this screen first (default: the first in build order)\n"
           "  --seconds N         run N seconds (simulated with --manual-clock), then exit 0\n"
           "  --data-dir DIR      the persistent data folder (default: $XDG_DATA_HOME/plovik)\n"
           "  --backend URL       the backend to use (default: the PLOVIK_BACKEND_HOST setting; when\n"
           "                      that is empty, an embedded backend on loopback whose data lies\n"
           "                      beside the data folder)\n"
           "  --script FILE       drive the app with an automation script (steps: tap, type, choose,\n"
           "                      key, wait, screenshot, expect-log, screen, quit); the app exits\n"
           "                      when it ends, 1 if a step failed\n"
           "  --help              show this text\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--manual-clock") o.manualClock = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--screen") {
            if (!value(o.screen)) return std::nullopt;
        } else if (a == "--backend") {
            if (!value(o.backend)) return std::nullopt;
        } else if (a == "--data-dir") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) {  // an unset shell variable must not mean the player's real folder
                error = "--data-dir needs a folder";
                return std::nullopt;
            }
            o.dataDir = v;
        } else if (a == "--script") {
            if (!value(v)) return std::nullopt;
            o.script = v;
        } else if (a == "--seconds") {
            if (!value(v)) return std::nullopt;
            double s = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
            if (ec != std::errc() || p != v.data() + v.size() || !(s >= 0)) {
                error = "--seconds needs a number of seconds, not '" + v + "'";
                return std::nullopt;
            }
            o.seconds = s;
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace app
