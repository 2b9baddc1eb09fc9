#pragma once
// Bracket scans of JSON text that do not parse and do not recurse: the nesting bound that both the
// app's cloud client and plovik-server apply before parsing (parsers, copies and writers of a JSON
// tree recurse once per level), and where a document's root container ends. Pure functions; any
// thread. The text need not be valid JSON.
#include <cstddef>
#include <string_view>

namespace net {

// The deepest nesting of arrays and objects in text, brackets inside strings not counted. An
// invalid text gives some depth and is refused later by the parser.
int jsonNestingDepth(std::string_view text);

// Whether text holds a NUL byte, which JSON text never does. A reader checks before it parses:
// nlohmann's parser takes a NUL for the end of the text and would read what stands before it as
// the whole value ("{\"a\":1}\0junk" as {"a":1}).
inline bool holdsNulByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The offset just past the first value of text when it is an object or array whose brackets
// close (leading white space skipped), else std::string_view::npos.
std::size_t jsonRootContainerEnd(std::string_view text);

}  // namespace net
