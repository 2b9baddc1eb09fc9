#pragma once
// File access for the persistent data folder and for downloads. Expected failures return a
// Result with a one-line message; nothing throws. Any thread may call these, but two writers of the
// same path must be serialised by their owners.
//
// Whole-file replacement is atomic: the bytes go to a temporary file in the same folder, are
// flushed to disk, and the temporary is renamed over the target. A concurrent reader sees the old
// file or the new one, never a part. Missing parent folders are created.
// A failure's code is the system's error number (errno: ENOSPC for a full disk, EROFS, EACCES, ...),
// 0 when there is none.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/result.h"

namespace engine::files {

namespace fs = std::filesystem;

Result<std::string> readFile(const fs::path& path);
Result<void> writeFileAtomic(const fs::path& path, std::string_view bytes);
// Appends to the end of the file (creating it). Not atomic with respect to readers.
Result<void> appendFile(const fs::path& path, std::string_view bytes);
Result<void> createDirectories(const fs::path& dir);
// A temporary path in the folder of target, unique for this process and call, that
// writeFileAtomic and downloads use before renaming. The name starts with "." and ends in ".part".
fs::path temporarySibling(const fs::path& target);
// fsyncs the file, then renames it over target (and fsyncs the folder). Removes tmp on failure.
Result<void> commitTemporary(const fs::path& tmp, const fs::path& target);
bool exists(const fs::path& path);
Result<void> removeFile(const fs::path& path);  // a missing file is not an error

}  // namespace engine::files
