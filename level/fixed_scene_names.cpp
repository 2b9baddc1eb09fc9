/*
 * Looks a name up by linear search in the fixed list, comparing whole strings.
 */
#include "level/fixed_scene_names.h"

#include <algorithm>

namespace level {

bool isFixedSceneName(std::string_view name) {
    return std::find(kFixedSceneNames.begin(), kFixedSceneNames.end(), name) != kFixedSceneNames.end();
}

}  // namespace level
