/*
 * Reads a file or standard input into one string by chunks, ending at end of input, an error or
 * the first byte past the limit.
 */
#include "tools/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace level_tool {

base::Result<std::string> readInput(const std::string& path, std::size_t maxBytes) {
    const bool isStdin = path == "-";
    // Stays null for standard input, so stdin is never closed here.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, &std::fclose);
    std::FILE* file = stdin;
    if (!isStdin) {
        owned.reset(std::fopen(path.c_str(), "rb"));
        if (!owned) return base::Error{std::string("cannot open: ") + std::strerror(errno)};
        file = owned.get();
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        // At least 1, as text never exceeds maxBytes here; the extra byte tells a full document
        // from an oversized one.
        const std::size_t room = maxBytes + 1 - text.size();
        const std::size_t n = std::fread(buffer, 1, std::min(sizeof buffer, room), file);
        text.append(buffer, n);
        if (text.size() > maxBytes)
            return base::Error{"the document is over the limit of " + std::to_string(maxBytes) + " bytes"};
        if (n == 0 || n < std::min(sizeof buffer, room)) break;
    }
    if (std::ferror(file)) return base::Error{std::string("cannot read: ") + std::strerror(errno)};
    return text;
}

}  // namespace level_tool
