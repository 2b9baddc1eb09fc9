#pragma once
// Reading the JSON replies of the cloud endpoints. Pure functions; any thread. Malformed replies
// give nullopt, never an exception.
#include <optional>
#include <string>
#include <string_view>

#include "platform/cloud.h"

namespace platform::cloud {

// Object metadata; "size" may be a decimal string (as the store sends it) or a number.
std::optional<ObjectMetadata> parseMetadata(std::string_view json);
// A database value read at the path whose last key is key; children keep the reply's order.
std::optional<DataSnapshot> parseSnapshot(const std::string& key, std::string_view json);
// JSON text of a string value.
std::string jsonString(const std::string& value);

}  // namespace platform::cloud
