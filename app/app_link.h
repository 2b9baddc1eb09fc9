#pragma once
// Links that open the app: "plovik://game/NAME" (NAME percent-encoded) opens that game's detail
// page. A shared web page of the catalogue carries such a link; the desktop entry that
// scripts/setup installs hands it to plovik as its argument.
// Pure functions; any thread.
#include <string>
#include <string_view>

#include "base/result.h"

namespace app {

inline constexpr std::string_view kLinkScheme = "plovik://";

bool isAppLink(std::string_view argument);

// The game a link names, or why the app cannot open it (one line a player can read).
base::Result<std::string> gameOfLink(std::string_view link);

}  // namespace app
