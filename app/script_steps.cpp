/*
 * Reads an automation script into a list of steps and checks what it can without running them.
 * parseScriptSteps cuts the text into lines, splits each into words with tokenize, finds the
 * argument bounds of the first word in kVerbs, then applies the extra tests some verbs need. Those
 * tests call the same argument readers that the header exposes. The first bad line ends the parse
 * with an error, and no partial list is returned.
 */
#include "app/script_steps.h"

#include <charconv>
#include <cmath>

namespace app {
namespace {

// The words of a step line; "double quotes" keep spaces.
base::Result<std::vector<std::string>> tokenize(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) word.push_back(line[i++]);
                else word.push_back(c);
            }
            if (!closed) return base::Error{"unclosed quote"};
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
        }
        // Reached for "" too, so an empty quoted argument counts as a word. A closing quote ends
        // the word without a blank after it: "a"b gives a and b.
        out.push_back(std::move(word));
    }
    return out;
}

struct Verb {
    std::string_view name;
    size_t minArgs;
    size_t maxArgs;
};
constexpr Verb kVerbs[] = {
    {"tap", 1, 1},        {"type", 2, 2},   {"choose", 2, 2}, {"key", 1, 2},  {"wait", 1, 1},
    {"screenshot", 1, 1}, {"expect-log", 1, 1}, {"screen", 1, 1}, {"quit", 0, 0},
    {"drag", 2, 4},       {"scroll", 2, 2},       {"sign-in", 1, 3},    {"ads", 2, 2},
};

std::optional<float> decimal(std::string_view s) {
    float v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> scriptSignedNumber(const std::string& s) {
    double v = 0;
    // from_chars takes neither leading blanks nor a plus sign and ignores the locale, so "+3" and
    // "3,5" are refused. The tests below catch trailing text such as "3s", and "inf" and "nan",
    // which from_chars does parse.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> scriptNumber(const std::string& s) {
    auto v = scriptSignedNumber(s);
    if (!v || !(*v >= 0)) return std::nullopt;
    return v;
}

std::optional<std::vector<engine::Key>> scriptKeys(std::string_view text) {
    std::vector<engine::Key> keys;
    while (true) {
        const size_t plus = text.find('+');
        // A plus at the very end is left to the key's name instead of being a separator. "Ctrl++"
        // yields LeftControl, leaves "+" and stops here, so keyFromName receives "+" and not an
        // empty name.
        if (plus == std::string_view::npos || plus + 1 == text.size()) break;
        const std::string_view word = text.substr(0, plus);
        if (word == "Ctrl" || word == "Control") keys.push_back(engine::Key::LeftControl);
        else if (word == "Shift") keys.push_back(engine::Key::LeftShift);
        else if (word == "Alt") keys.push_back(engine::Key::LeftAlt);
        else return std::nullopt;
        text.remove_prefix(plus + 1);
    }
    const engine::Key key = engine::keyFromName(text);
    if (key == engine::Key::None) return std::nullopt;
    keys.push_back(key);
    return keys;
}

std::optional<engine::Vec2> scriptScreenPoint(std::string_view s) {
    const size_t comma = s.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto x = decimal(s.substr(0, comma)), y = decimal(s.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return engine::Vec2(*x, *y);
}

// An empty result has two meanings, told apart by error: untouched means the word is no handle,
// filled means a malformed one. error is not cleared here, so callers must pass an empty string.
std::optional<ScriptHandleTarget> scriptHandleTarget(std::string_view s, std::string& error) {
    constexpr std::string_view kPrefix = "handle:";
    if (!s.starts_with(kPrefix)) return std::nullopt;
    s.remove_prefix(kPrefix.size());
    const size_t colon = s.find(':');
    const std::string_view name = s.substr(0, colon);
    const auto part = platform::runtime_editor::handlePartFromName(name);
    if (!part || *part == platform::runtime_editor::HandlePart::None) {
        error = "unknown handle part '" + std::string(name) + "'";
        return std::nullopt;
    }
    ScriptHandleTarget t{*part, std::nullopt};
    if (colon != std::string_view::npos) {
        t.amount = decimal(s.substr(colon + 1));
        if (!t.amount) {
            error = "a handle amount must be a number";
            return std::nullopt;
        }
    }
    return t;
}

int scriptPointerButton(std::string_view word) {
    if (word == "left") return 0;
    if (word == "right") return 1;
    if (word == "middle") return 2;
    return -1;
}

base::Result<std::vector<ScriptStep>> parseScriptSteps(std::string_view text) {
    std::vector<ScriptStep> steps;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        // The last line needs no newline: end becomes the text size, and pos then passes it and
        // ends the loop. For "a\nb" pos runs 0, 2, 4.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        ++lineNo;
        const size_t first = line.find_first_not_of(" \t");
        // The line is already counted, so skipped lines keep the numbers in errors true to the
        // script. A line that passes has a non-blank character, so tokenize returns at least one
        // word or an error, and words[0] exists.
        if (first == std::string_view::npos || line[first] == '#') continue;
        auto tokens = tokenize(line);
        if (!tokens) return base::Error{"line " + std::to_string(lineNo) + ": " + tokens.error().message};
        const std::vector<std::string>& words = *tokens;
        const Verb* verb = nullptr;
        for (const auto& v : kVerbs)
            if (v.name == words[0]) verb = &v;
        if (!verb) return base::Error{"line " + std::to_string(lineNo) + ": unknown step '" + words[0] + "'"};
        const size_t n = words.size() - 1;
        if (n < verb->minArgs || n > verb->maxArgs)
            return base::Error{"line " + std::to_string(lineNo) + ": wrong number of arguments for '" +
                               words[0] + "'"};
        ScriptStep step{lineNo, words[0], std::vector<std::string>(words.begin() + 1, words.end())};
        if (step.verb == "wait" && !scriptNumber(step.args[0]))
            return base::Error{"line " + std::to_string(lineNo) + ": wait needs a number of seconds"};
        if (step.verb == "scroll" && !scriptSignedNumber(step.args[1]))
            return base::Error{"line " + std::to_string(lineNo) + ": scroll needs a number of wheel notches"};
        if (step.verb == "key") {
            if (!scriptKeys(step.args[0]))
                return base::Error{"line " + std::to_string(lineNo) + ": unknown key '" + step.args[0] + "'"};
            if (n == 2 && step.args[1] != "down" && step.args[1] != "up")
                return base::Error{"line " + std::to_string(lineNo) + ": key takes 'down' or 'up'"};
        }
        if (step.verb == "sign-in") {
            const std::string& how = step.args[0];
            // The exact count for each outcome, with 0 marking an unknown one. kVerbs can state
            // just the range 1 to 3, so "sign-in cancel now" passes there and is refused here.
            const size_t want = how == "approve" ? 3 : how == "fail" ? 2 : how == "cancel" ? 1 : 0;
            if (want == 0)
                return base::Error{"line " + std::to_string(lineNo) + ": sign-in takes approve, cancel or fail"};
            if (n != want)
                return base::Error{"line " + std::to_string(lineNo) + ": sign-in " + how +
                                   (how == "approve" ? " takes a display name and an e-mail"
                                    : how == "fail"  ? " takes a message"
                                                     : " takes nothing more")};
        }
        if (step.verb == "ads" && step.args[0] != "never-load")
            return base::Error{"line " + std::to_string(lineNo) + ": ads takes never-load NAME"};
        if (step.verb == "drag") {
            const std::string at = "line " + std::to_string(lineNo) + ": ";
            for (size_t i = 0; i < 2; ++i) {
                std::string bad;
                const auto h = scriptHandleTarget(step.args[i], bad);
                if (!bad.empty()) return base::Error{at + bad};
                // A word without the handle prefix leaves bad empty and passes this loop
                // unchecked. An amount is accepted at the drag's end, where i is 1, but not at its
                // start.
                if (h && h->amount && i == 0) return base::Error{at + "a drag starts on a handle part, not at an amount"};
            }
            // The button can only follow a duration: in "drag A B right" the third argument is
            // tested as seconds and refused.
            if (n >= 3 && !scriptNumber(step.args[2])) return base::Error{at + "drag takes a number of seconds"};
            if (n == 4 && scriptPointerButton(step.args[3]) < 0)
                return base::Error{at + "drag takes the button left, right or middle"};
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace app
