/*
 * Turns placement configuration text into a list of PlacementConfig, one for each [name] section,
 * in the order written. parsePlacements walks the text once, line by line: a header opens a new
 * entry at the back of the list, and the key lines after it fill that entry in. The first problem
 * found ends the parse with an error that names a line, so a caller gets the whole list or none of
 * it.
 */
#include <charconv>
#include <cmath>

#include "platform/ads.h"

namespace platform::ads {
namespace {

// The result still points into the caller's text. '\r' is dropped at the end only, which is enough
// for lines that end in CRLF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

base::Error at(int line, const std::string& reason) { return base::Error{"line " + std::to_string(line) + ": " + reason}; }

}  // namespace

base::Result<std::vector<PlacementConfig>> parsePlacements(std::string_view text) {
    std::vector<PlacementConfig> out;
    // Runs parallel to out and records whether each section has given its kind, because a kind
    // left at its default looks the same as one that was set.
    std::vector<bool> hasKind;
    int lineNo = 0;
    int sectionLine = 0;
    size_t pos = 0;
    // With <=, text ending in '\n' gets one more pass over an empty last line. For "a\n" pos goes
    // 0, 2, 3 and the loop stops.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // A missing kind shows only when the next header arrives, so the error points back to
            // the section's own line.
            if (!out.empty() && !hasKind.back()) return at(sectionLine, "placement '" + out.back().name + "' has no kind");
            // The length test refuses "[]"; "[ ]" gets past it and is caught by the empty name
            // below.
            if (line.back() != ']' || line.size() < 3) return at(lineNo, "a section is written [Placement name]");
            const std::string name(trim(line.substr(1, line.size() - 2)));
            if (name.empty()) return at(lineNo, "a section is written [Placement name]");
            for (const auto& p : out)
                if (p.name == name) return at(lineNo, "placement '" + name + "' is configured twice");
            out.push_back(PlacementConfig{});
            out.back().name = name;
            hasKind.push_back(false);
            sectionLine = lineNo;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return at(lineNo, "expected key = value");
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        if (out.empty()) return at(lineNo, "'" + std::string(key) + "' comes before any [placement]");
        // A key repeated within a section overwrites the earlier value.
        PlacementConfig& p = out.back();
        if (key == "kind") {
            if (value == "interstitial") p.kind = PlacementKind::Interstitial;
            else if (value == "banner") p.kind = PlacementKind::Banner;
            else return at(lineNo, "kind is interstitial or banner, not '" + std::string(value) + "'");
            hasKind.back() = true;
        } else if (key == "auto-load") {
            if (value == "yes") p.autoLoad = true;
            else if (value == "no") p.autoLoad = false;
            else return at(lineNo, "auto-load is yes or no, not '" + std::string(value) + "'");
        } else if (key == "load-delay") {
            double seconds = -1;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // The number must fill the whole value, so "1.5s" is refused. from_chars accepts "nan"
            // and "inf": the negated comparison catches the first, isfinite the second.
            if (ec != std::errc() || ptr != value.data() + value.size() || !(seconds >= 0) || !std::isfinite(seconds))
                return at(lineNo, "load-delay is a number of seconds, not '" + std::string(value) + "'");
            p.loadDelaySeconds = seconds;
        } else if (key == "position") {
            if (value == "top") p.position = BannerPosition::Top;
            else if (value == "bottom") p.position = BannerPosition::Bottom;
            else return at(lineNo, "position is top or bottom, not '" + std::string(value) + "'");
        } else {
            return at(lineNo, "unknown key '" + std::string(key) + "'");
        }
    }
    // The last section has no header after it to trigger the check above.
    if (!out.empty() && !hasKind.back()) return at(sectionLine, "placement '" + out.back().name + "' has no kind");
    return out;
}

}  // namespace platform::ads
