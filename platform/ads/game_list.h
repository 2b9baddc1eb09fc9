#pragma once
// The backend's game list ("/api/checkgames": a bare JSON array of {gamename, username}) as the
// names an advert may promote. Pure; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace platform::ads {

// The listed game names in the backend's order, leaving out empty ones and those holding "/" or
// "\\" (a name also names the thumbnail's address). A reply that is not an array gives none.
std::vector<std::string> promotableGames(std::string_view listJson);

}  // namespace platform::ads
