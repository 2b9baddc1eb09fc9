/*
 * Derives child keys and string values from a snapshot's stored fields afresh on each call.
 */
#include <nlohmann/json.hpp>

#include "net/json_depth.h"
#include "platform/cloud.h"

namespace platform::cloud {

std::vector<std::string> DataSnapshot::childKeys() const {
    std::vector<std::string> keys;
    keys.reserve(children.size());
    for (const auto& c : children) keys.push_back(c.key);
    return keys;
}

std::optional<std::string> DataSnapshot::stringValue() const {
    if (net::holdsNulByte(valueJson)) return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value; valid non-string JSON
    // such as 5 also gives nullopt.
    const auto j = nlohmann::json::parse(valueJson, nullptr, false);
    if (j.is_discarded() || !j.is_string()) return std::nullopt;
    return j.get<std::string>();
}

}  // namespace platform::cloud
