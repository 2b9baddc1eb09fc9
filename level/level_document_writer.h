#pragma once
// Writes a level document in its one canonical compact form:
//   {"LevelName":"…","ObjectsInScene":{"objects":[{"name":"…","transform":{"position":{"x":…,
//   "y":…,"z":…},"rotation":{…},"localScale":{…}}},…]}}
// No spaces or line breaks, every key always present, keys in field order, strings escaped as
// json_writer::appendString does (ill-formed UTF-8 in a name becomes U+FFFD), numbers as the
// shortest text that reads back to the same 32-bit float (non-finite values as 0).
// Pure functions; any thread. Never fail (except std::bad_alloc).
#include <string>

#include "level/level_document.h"

namespace LevelData {

std::string writeLevelDocument(const CustomLevel& level);

// Same text, appended to `out` (lets a caller reuse one buffer).
void appendLevelDocument(std::string& out, const CustomLevel& level);

}  // namespace LevelData
