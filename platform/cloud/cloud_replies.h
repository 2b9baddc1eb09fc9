#pragma once
// Reading the replies of the cloud endpoints. Pure functions; any thread. Malformed replies are
// failures ("Malformed metadata reply", "Malformed database reply"), never exceptions.
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/cloud.h"
#include "platform/engine/http.h"

namespace platform::cloud {

// The failure of a reply that is not a success: its error line (fallback when it has none) with
// the HTTP status as code.
base::Error replyFailure(const engine::HttpResponse& response, const char* fallback);
// Object metadata; "size" may be a decimal string (as the store sends it) or a number.
base::Result<ObjectMetadata> parseMetadata(std::string_view json);
// A database value read at the path whose last key is key; children keep the reply's order.
base::Result<DataSnapshot> parseSnapshot(const std::string& key, std::string_view json);
// JSON text of a string value.
std::string jsonString(const std::string& value);

}  // namespace platform::cloud
