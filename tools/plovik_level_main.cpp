// plovik-level: validate, format and summarise level documents.
// Exit status: 0 success, 1 the document is invalid or the input unreadable, 2 usage error.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "level/level_document_reader.h"
#include "level/level_document_writer.h"
#include "tools/input_file.h"
#include "tools/pack_commands.h"
#include "tools/level_stats.h"

namespace {

// These values are the process exit status, so scripts depend on the numbers. kInvalid also covers
// output that could not be written, not just bad input.
constexpr int kOk = 0;
constexpr int kInvalid = 1;
constexpr int kUsage = 2;

// The defaults quoted here are plain text, not derived from the code. A change to the initial
// screen name in main or to the defaults in ReadLimits has to be repeated here by hand.
constexpr std::string_view kUsageText =
    "usage: plovik-level [options] COMMAND FILE\n"
    "\n"
    "Commands (FILE may be - for standard input):\n"
    "  validate FILE   check a level document; prints a one-line summary\n"
    "  format FILE     print the canonical compact form, without a trailing newline\n"
    "  stats FILE      print the object count, distinct names and bounding box of positions\n"
    "  pack OUT FILE... write a scene pack of these level documents to OUT, in order; each scene\n"
    "                  is named after its file (town_CustomLevel.json and town.json give town)\n"
    "  unpack --list FILE  check a scene pack and list its scenes and entries\n"
    "\n"
    "Options:\n"
    "  --max-bytes N   refuse documents longer than N bytes (default 16777216)\n"
    "  --max-depth N   refuse arrays and objects nested deeper than N levels (default 64)\n"
    "  --screen NAME   pack: the play screen the scenes open in (default testplayer)\n"
    "  --help          show this help\n"
    "\n"
    "Exit status: 0 success, 1 invalid document or unreadable file, 2 usage error.\n";

// Largest accepted --max-bytes; keeps "N + 1" and the reader's buffers far from overflow.
constexpr std::size_t kMaxBytesLimit = std::size_t{1} << 36;

int usageError(const std::string& message) {
    std::fprintf(stderr, "plovik-level: %s\nTry 'plovik-level --help'.\n", message.c_str());
    return kUsage;
}

// Accepts only a whole decimal number from 1 to max. from_chars skips no spaces and takes no sign
// for an unsigned type, and it reports overflow through ec. The end check rejects trailing text:
// "12k" parses as 12 but stops at the k, so the result is nullopt.
std::optional<std::size_t> parseCount(std::string_view text, std::size_t max) {
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > max)
        return std::nullopt;
    return value;
}

// The flush matters because fwrite may only fill the stdio buffer; an error such as a full disk
// can first appear when the buffer is written out.
bool writeAll(std::FILE* out, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

// Returns the status so that a caller can report and leave in one statement, as usageError does
// for status 2.
int fail(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", file.c_str(), message.c_str());
    return kInvalid;
}

}  // namespace

// Parses all options first, so they may stand before or after the command, then dispatches. pack
// and unpack hand over to their own functions; the other three commands share one path that reads
// the input, parses it, builds the output text and writes it once.
int main(int argc, char** argv) {
    LevelData::ReadLimits limits;
    std::vector<std::string> positional;
    std::string screen = "testplayer";
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes effect as soon as it is reached, so a bad option further left still ends in a
        // usage error.
        if (arg == "--help" || arg == "-h") {
            return writeAll(stdout, kUsageText) ? kOk : kInvalid;
        }
        if (arg == "--list") {
            list = true;
            continue;
        }
        if (arg == "--screen") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError("--screen needs a value");
            screen = argv[++i];
            continue;
        }
        if (arg == "--max-bytes" || arg == "--max-depth") {
            if (i + 1 >= argc) return usageError(std::string(arg) + " needs a value");
            const bool bytes = arg == "--max-bytes";
            // The increment consumes the value, so the loop does not see it again as a positional
            // argument, and argv[i] in the error message below is the rejected value.
            const auto value = parseCount(argv[++i], bytes ? kMaxBytesLimit : 100000);
            if (!value) return usageError("invalid value for " + std::string(arg) + ": " + argv[i]);
            (bytes ? limits.maxBytes : limits.maxDepth) = *value;
            continue;
        }
        // A lone "-" passes through as a positional argument because it names standard input.
        if (arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + std::string(arg));
        positional.emplace_back(arg);
    }
    if (positional.empty()) return usageError("no command given");
    const std::string& command = positional[0];
    if (command == "pack") {
        // The command itself counts: "pack out a.json" gives three entries, and the documents
        // start at index 2.
        if (positional.size() < 3) return usageError("pack needs OUT and at least one FILE");
        const std::vector<std::string> files(positional.begin() + 2, positional.end());
        return level_tool::packCommand(positional[1], files, screen, limits);
    }
    if (command == "unpack") {
        if (!list) return usageError("unpack only lists a pack: unpack --list FILE");
        if (positional.size() != 2) return usageError("unpack --list needs exactly one FILE");
        return level_tool::listPackCommand(positional[1]);
    }
    // Checked before any input is opened, so a mistyped command does not wait on standard input.
    // It also lets the final else below stand for validate.
    if (command != "validate" && command != "format" && command != "stats") {
        return usageError("unknown command " + command);
    }
    if (positional.size() != 2) return usageError(command + " needs exactly one FILE");
    const std::string& file = positional[1];

    const auto input = level_tool::readInput(file, limits.maxBytes);
    if (!input) return fail(file, input.error().message);

    LevelData::LevelDocumentReader reader(limits);
    const LevelData::ReadResult result = reader.read(*input);
    if (!result) return fail(file, result.error().describe());
    const LevelData::CustomLevel& level = *result;

    std::string out;
    if (command == "format") {
        out = LevelData::writeLevelDocument(level);
    } else if (command == "stats") {
        out = level_tool::formatStats(level, level_tool::computeStats(level));
    } else {
        const auto stats = level_tool::computeStats(level);
        out = file + ": ok: " + std::to_string(stats.objects) +
              (stats.objects == 1 ? " object" : " objects") + ", " + std::to_string(stats.distinctNames) +
              " distinct " + (stats.distinctNames == 1 ? "name" : "names") + "\n";
    }
    // A failed write must change the exit status, or a script redirecting the output would take a
    // truncated result for success.
    if (!writeAll(stdout, out)) {
        std::fprintf(stderr, "plovik-level: cannot write the output\n");
        return kInvalid;
    }
    return kOk;
}
