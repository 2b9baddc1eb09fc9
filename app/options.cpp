/*
 * Turns the argument list into an Options value, or into a one-line error at the first argument it
 * cannot accept. parseOptions walks the list once from left to right: a flag sets a field, an
 * option with a value also consumes the argument after it, and an app link needs no option name.
 * stderrLogLevel then works from the finished Options, and usage supplies the help text. None of
 * the three prints anything.
 */
#include "app/options.h"

#include <charconv>

#include "app/app_link.h"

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
           "  --script FILE       drive the app with an automation script (steps: tap, scroll, type,\n"
           "                      choose, key, drag, wait, screenshot, expect-log, screen, sign-in,\n"
           "                      ads, quit); the app exits when it ends, 1 if a step failed, 2 if\n"
           "                      the script does not parse\n"
           "  --verbose           print the log's info lines too (scripts, headless and manual-clock\n"
           "                      runs always do; a window prints only warnings and errors)\n"
           "  --help              show this text\n"
           "  plovik://game/NAME  open that game's page (the links of the web catalogue)\n";
}

base::Result<Options> parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The option's value, taken from the next argument.
        auto value = [&]() -> base::Result<std::string> {
            if (i + 1 >= args.size()) return base::Error{a + " needs a value"};
            // The increment moves the loop's own index, so the value is not read again as an
            // option, while `a` stays bound to the option's name. What the value looks like is not
            // checked: "--screen --verbose" asks for a screen called "--verbose" and leaves the
            // verbose flag unset.
            return args[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--manual-clock") {
            o.manualClock = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after this flag, so "--help --fly" is still a usage error.
            o.help = true;
        } else if (a == "--screen" || a == "--backend" || a == "--data-dir" || a == "--script" ||
                   a == "--seconds") {
            auto v = value();
            if (!v) return v.error();
            if (a == "--screen") {
                o.screen = *v;
            } else if (a == "--backend") {
                o.backend = *v;
            } else if (a == "--data-dir") {
                // An unset shell variable must not mean the player's real folder.
                if (v->empty()) return base::Error{"--data-dir needs a folder"};
                o.dataDir = *v;
            } else if (a == "--script") {
                o.script = *v;
            } else {
                double s = 0;
                auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), s);
                // from_chars may stop early, as at the "s" of "5s", so the end pointer must reach
                // the end of the word. Writing !(s >= 0) rather than s < 0 also refuses NaN, which
                // fails both comparisons.
                if (ec != std::errc() || p != v->data() + v->size() || !(s >= 0))
                    return base::Error{"--seconds needs a number of seconds, not '" + *v + "'"};
                o.seconds = s;
            }
        } else if (isAppLink(a) && o.link.empty()) {
            // A second link fails the empty test above and is reported as an unknown option,
            // whereas a repeated value option replaces the earlier value.
            o.link = a;
        } else {
            return base::Error{"unknown option '" + a + "'"};
        }
    }
    return o;
}

engine::LogLevel stderrLogLevel(const Options& options) {
    const bool interactive = !options.headless && !options.manualClock && options.script.empty();
    return interactive && !options.verbose ? engine::LogLevel::Warning : engine::LogLevel::Info;
}

}  // namespace app
