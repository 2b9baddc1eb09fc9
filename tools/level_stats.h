#pragma once
// Summary figures of one level document for plovik-level's "stats" and "validate".
// Pure functions; any thread.
#include <cstddef>
#include <string>

#include "level/level_document.h"

namespace level_tool {

struct LevelStats {
    std::size_t objects = 0;
    std::size_t distinctNames = 0;  // exact byte comparison, so "House" and "house" differ
    bool hasBounds = false;         // false for a level without objects
    LevelData::ObjectPosition min;  // smallest x, y, z over all positions
    LevelData::ObjectPosition max;  // largest x, y, z over all positions
};

LevelStats computeStats(const LevelData::CustomLevel& level);

// Several lines, each ending in a newline: level name (as a JSON string, so control characters
// cannot reach the terminal), object count, distinct names, bounding box of positions.
std::string formatStats(const LevelData::CustomLevel& level, const LevelStats& stats);

}  // namespace level_tool
