#include "tools/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace level_tool {

InputText readInput(const std::string& path, std::size_t maxBytes) {
    InputText input;
    const bool isStdin = path == "-";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, &std::fclose);
    std::FILE* file = stdin;
    if (!isStdin) {
        owned.reset(std::fopen(path.c_str(), "rb"));
        if (!owned) {
            input.error = std::string("cannot open: ") + std::strerror(errno);
            return input;
        }
        file = owned.get();
    }
    char buffer[1 << 16];
    for (;;) {
        const std::size_t room = maxBytes + 1 - input.text.size();
        const std::size_t n = std::fread(buffer, 1, std::min(sizeof buffer, room), file);
        input.text.append(buffer, n);
        if (input.text.size() > maxBytes) {
            input.tooLarge = true;
            return input;
        }
        if (n == 0 || n < std::min(sizeof buffer, room)) break;
    }
    if (std::ferror(file)) {
        input.error = std::string("cannot read: ") + std::strerror(errno);
        return input;
    }
    input.ok = true;
    return input;
}

}  // namespace level_tool
