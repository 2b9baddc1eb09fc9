#pragma once
// Whole-file writes that readers never see half done. Any thread; concurrent writers of the same
// path each produce a complete file and the last rename wins.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace server::storage {

// Writes bytes to a temporary file next to path, fsyncs it, renames it over path and fsyncs the
// folder. The folder must exist. On failure nothing at path changes, the temporary file is removed
// and the reason is returned (one line, no file content).
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                               unsigned mode = 0644);

// True for the names writeFileAtomically gives its temporary files ("..<name>.tmp.<pid>.<n>"; no
// accepted name holds ".."). One left by an interrupted write holds part of a file: it is swept
// at start, and the name check keeps it from being served.
bool isTemporaryFileName(std::string_view fileName);

// The whole content of a regular file, or nullopt when it is missing or unreadable.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace server::storage
