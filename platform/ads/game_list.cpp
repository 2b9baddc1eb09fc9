/*
 * Turns the backend's JSON list into game names, skipping unsuitable entries one by one so that a
 * bad entry doesn't cost the others.
 */
#include "platform/ads/game_list.h"

#include <nlohmann/json.hpp>

#include "net/json_depth.h"

namespace platform::ads {

std::vector<std::string> promotableGames(std::string_view listJson) {
    std::vector<std::string> out;
    if (net::holdsNulByte(listJson)) return out;
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // check turns into an empty list.
    auto list = nlohmann::json::parse(listJson, nullptr, false);
    if (list.is_discarded() || !list.is_array()) return out;
    for (const auto& entry : list) {
        if (!entry.is_object()) continue;
        auto it = entry.find("gamename");
        if (it == entry.end() || !it->is_string()) continue;
        std::string name = it->get<std::string>();
        if (name.empty() || name.find_first_of("/\\") != std::string::npos) continue;
        out.push_back(std::move(name));
    }
    return out;
}

}  // namespace platform::ads
