#pragma once
// The levels that ship with the app, as level documents authored in content/levels/ and listed in
// content/CMakeLists.txt (PLOVIK_BUILT_IN_LEVELS), in that order:
//   iladho2 - the lane runner's opening stretch (the runner player, coins and blocks on the three
//             lanes, houses, trees and rocks beside the track), played by the runner screen;
//   fighter - a fenced square with the two fighters of the melee mode, played by the fighter screen;
//   ring    - a closed road with four checkpoints and the car, driven on the vehicle screen.
// All are made only of the built-in templates' keys.
//
// The play screens read them from "DownloadedLevels", where downloads of the same names land, so
// the app puts them there on its first run: installBuiltInLevels writes each one whose file is
// missing and never touches one that is there (a player's download or save of the same name wins).
// Start-up only, before the frame loop runs; the write of each file is atomic.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "level/data_folder.h"

namespace content {

struct BuiltInLevel {
    std::string_view name;
    std::string_view document;
};

const std::vector<BuiltInLevel>& builtInLevels();

// The names of the levels written, in the order of builtInLevels; a failure names the file.
base::Result<std::vector<std::string>> installBuiltInLevels(const level::DataFolder& folder);

}  // namespace content
