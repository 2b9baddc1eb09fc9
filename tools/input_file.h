#pragma once
// Reads plovik-level's input, a file or standard input ("-"), with a size cap.
// Call from one thread at a time (standard input is shared).
#include <cstddef>
#include <string>

#include "base/result.h"

namespace level_tool {

// The whole text, or why it could not be read: "cannot open: ...", "cannot read: ...", or "the
// document is over the limit of N bytes" once more than maxBytes bytes came. Reads at most
// maxBytes + 1 bytes, so an oversized or endless input costs bounded memory.
base::Result<std::string> readInput(const std::string& path, std::size_t maxBytes);

}  // namespace level_tool
