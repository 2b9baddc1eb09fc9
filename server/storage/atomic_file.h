#pragma once
// Whole-file writes that readers never see half done. Any thread; concurrent writers of the same
// path each produce a complete file and the last rename wins.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "server/file_body.h"

namespace server::storage {

// Writes bytes to a temporary file next to path, fsyncs it, renames it over path and fsyncs the
// folder. The folder must exist. Gives the size of the file it replaced (0 when there was none):
// writers of one path in this process take turns around the rename, so each replaced file is told
// to exactly one of them. On failure nothing at path changes, the temporary file is removed and
// the error says why (one line, no file content).
base::Result<std::uint64_t> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                unsigned mode = 0644);

// The same with the bytes of body, read from the front in pieces.
base::Result<std::uint64_t> writeFileAtomically(const std::filesystem::path& path, const FileBody& body,
                                                unsigned mode = 0644);

// True for the names writeFileAtomically gives its temporary files ("..<name>.tmp.<pid>.<n>"; no
// accepted name holds ".."). One left by an interrupted write holds part of a file: the periodic
// sweep removes it once it is old, and the name check keeps it from being served.
bool isTemporaryFileName(std::string_view fileName);

// The whole content of a regular file; an error when it is missing, not a regular file or unreadable.
base::Result<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace server::storage
