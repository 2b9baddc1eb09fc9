/*
 * Walks JSON text once, tracking only bracket depth and string state, and hands each bracket to a
 * callback that can end the walk. The depth query lets it run to the end and keeps the maximum.
 * The root query cuts off leading white space and stops where depth returns to zero.
 */
#include "net/json_depth.h"

#include <algorithm>

namespace net {
namespace {

// Calls onBracket(depth after the bracket, offset) for each bracket outside strings, until it
// returns true; gives the offset where it stopped, or npos.
template <class OnBracket>
std::size_t scanBrackets(std::string_view text, OnBracket onBracket) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // An escape covers one byte: in "a\"]" the quote after the backslash does not end the
            // string, so the bracket is not counted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (onBracket(++depth, i)) return i;
        } else if (c == ']' || c == '}') {
            // Bracket kinds are not matched, so "[}" closes at depth 0, and a stray "]" gives -1.
            if (onBracket(--depth, i)) return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

int jsonNestingDepth(std::string_view text) {
    int deepest = 0;
    scanBrackets(text, [&](int depth, std::size_t) {
        deepest = std::max(deepest, depth);
        return false;
    });
    return deepest;
}

std::size_t jsonRootContainerEnd(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || (text[first] != '{' && text[first] != '[')) return std::string_view::npos;
    const std::size_t close = scanBrackets(text.substr(first), [](int depth, std::size_t) { return depth == 0; });
    // close counts from first: for "  {} x" first is 2 and close is 1, which gives 4.
    return close == std::string_view::npos ? close : first + close + 1;
}

}  // namespace net
