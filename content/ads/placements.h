#pragma once
// The advert placements settings file (content/ads/placements.ini), built into the app; read with
// platform::ads::parsePlacements. Any thread.
#include <string_view>

namespace content {

std::string_view advertPlacementsFile();

}  // namespace content
