/*
 * Reduces a level to its object count, distinct names and per-axis extent of positions in one
 * pass, then renders those figures, which formatStats takes from the caller and does not check
 * against the level.
 */
#include "tools/level_stats.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "level/json_writer.h"

namespace level_tool {

LevelStats computeStats(const LevelData::CustomLevel& level) {
    LevelStats stats;
    const auto& objects = level.ObjectsInScene.objects;
    stats.objects = objects.size();
    // Holds views into the level's own names, valid because the set is gone before the level is.
    std::unordered_set<std::string_view> names;
    for (const auto& object : objects) {
        names.insert(object.name);
        const auto& p = object.transform.position;
        // The first position seeds both corners, so objects lying at x 5 to 8 give min 5 whatever
        // min held before.
        if (!stats.hasBounds) {
            stats.min = p;
            stats.max = p;
            stats.hasBounds = true;
            continue;
        }
        stats.min = {std::min(stats.min.x, p.x), std::min(stats.min.y, p.y), std::min(stats.min.z, p.z)};
        stats.max = {std::max(stats.max.x, p.x), std::max(stats.max.y, p.y), std::max(stats.max.z, p.z)};
    }
    stats.distinctNames = names.size();
    return stats;
}

namespace {

std::string point(const LevelData::ObjectPosition& p) {
    std::string out = "(";
    json_writer::appendFloat(out, p.x);
    out += ", ";
    json_writer::appendFloat(out, p.y);
    out += ", ";
    json_writer::appendFloat(out, p.z);
    out += ")";
    return out;
}

}  // namespace

std::string formatStats(const LevelData::CustomLevel& level, const LevelStats& stats) {
    std::string out = "level: ";
    json_writer::appendString(out, level.LevelName);
    out += "\nobjects: " + std::to_string(stats.objects);
    out += "\ndistinct names: " + std::to_string(stats.distinctNames);
    out += "\nbounding box of positions: ";
    out += stats.hasBounds ? "min " + point(stats.min) + " max " + point(stats.max) : std::string("none");
    out += "\n";
    return out;
}

}  // namespace level_tool
