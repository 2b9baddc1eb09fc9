#pragma once
// A bound on JSON nesting that both the app's cloud client and plovik-server apply before parsing:
// parsers, copies and writers of a JSON tree recurse once per level, so absurdly deep input is
// refused by a scan that does not recurse. Pure function; any thread.
#include <string_view>

namespace net {

// The deepest nesting of arrays and objects in text, brackets inside strings not counted. The text
// need not be valid JSON; an invalid one gives some depth and is refused later by the parser.
int jsonNestingDepth(std::string_view text);

}  // namespace net
