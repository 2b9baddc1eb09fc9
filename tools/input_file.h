#pragma once
// Reads plovik-level's input, a file or standard input ("-"), with a size cap.
// Call from one thread at a time (standard input is shared).
#include <cstddef>
#include <string>

namespace level_tool {

struct InputText {
    bool ok = false;
    bool tooLarge = false;  // more than maxBytes bytes; `text` is then incomplete
    std::string text;
    std::string error;  // why the input could not be read, when !ok and !tooLarge
};

// Reads at most maxBytes + 1 bytes, so an oversized or endless input costs bounded memory.
InputText readInput(const std::string& path, std::size_t maxBytes);

}  // namespace level_tool
