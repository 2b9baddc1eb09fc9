#pragma once
// The "images" folder of the data folder as the catalogue sees it: the thumbnails it lists for
// tiles and the file count the loaders compare with their entry counter. Any thread; nothing here
// is cached, every call looks at the folder as it is.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace catalogue {

// Every regular file whose name ends in ".png", in the order the folder listing returns them (not
// sorted). A missing folder lists nothing.
std::vector<std::filesystem::path> listPngFiles(const std::filesystem::path& folder);

// Every regular file in folder, whatever its name or extension. A folder that cannot be read fails.
base::Result<int> countFiles(const std::filesystem::path& folder);

// The path as the loaders' log lines show it: each "/" as "\".
std::string backslashed(const std::filesystem::path& path);

}  // namespace catalogue
