/*
 * Reads a folder's direct entries and formats paths for the log. The two listing functions treat
 * failure differently: listPngFiles() returns what it has found, while countFiles() reports an
 * error, so that a partial count is not taken for the real one.
 */
#include "catalogue/image_folder.h"

#include <algorithm>

namespace catalogue {

namespace fs = std::filesystem;

std::vector<fs::path> listPngFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A folder that cannot be opened sets ec, so the body never runs; a failure midway keeps the
    // files found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test leaves out a file named just ".png", which has no game name in front.
        if (name.size() > 4 && name.ends_with(".png") && it->is_regular_file(ec)) out.push_back(it->path());
    }
    return out;
}

base::Result<int> countFiles(const fs::path& folder) {
    std::error_code ec;
    int n = 0;
    fs::directory_iterator it(folder, ec);
    if (ec) return base::Error{"cannot list " + folder.string() + ": " + ec.message()};
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return base::Error{"cannot list " + folder.string() + ": " + ec.message()};
        if (it->is_regular_file(ec)) ++n;
    }
    // A failed increment makes the iterator equal to the end, which leaves the loop, so the error
    // has to be checked once more here.
    if (ec) return base::Error{"cannot list " + folder.string() + ": " + ec.message()};
    return n;
}

std::string backslashed(const fs::path& path) {
    std::string s = path.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

}  // namespace catalogue
