#pragma once
// plovik-level's scene pack commands. Each returns the exit status (0 done, 1 refused or
// unreadable) and writes its own messages to standard output and standard error.
#include <string>
#include <vector>

#include "level/level_document_reader.h"

namespace level_tool {

// Reads every file as a level document (refusing one that does not read), names each scene after
// its file and writes the pack to out atomically enough for a tool: a temporary beside it, renamed.
int packCommand(const std::string& out, const std::vector<std::string>& files, const std::string& screen,
                const LevelData::ReadLimits& limits);
// Checks the pack and prints its format, its scenes in order and its entries with size and SHA-256.
int listPackCommand(const std::string& file);

}  // namespace level_tool
