#pragma once
// "GET /api/games": the listing in pages for the web catalogue and tools, newest first, with each
// game's plays and likes. Query: limit (1 to kMaxPageGames, default kDefaultPageGames), after (the
// "next" of the page before) and owner (an e-mail: only that account's games; the request must
// carry that account's ID token). Reply:
//   {"games":[{"name":G,"plays":N,"likes":N}, ...],"next":CURSOR or null}
// "next" is null when no game follows; it may point to an empty last page.
// A page for the caller's own games adds "owner" (the e-mail) to each game; other pages name no
// e-mail, so the public list cannot be used to collect addresses.
// The cursor is opaque to clients: the publication order and name of the page's last game, so a
// page starts where the one before ended whatever was published in between (new games go to the
// head, before the first page, and shift nothing). A game republished between two pages moves to
// the head as well, so a reader walking the pages meets it at most once.
// Pure functions over the records; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "server/auth/identity.h"
#include "server/http_types.h"
#include "server/storage/records.h"

namespace server {

inline constexpr std::size_t kDefaultPageGames = 20;

std::string encodePageCursor(const storage::ListCursor& cursor);
// Empty for anything encodePageCursor did not make (a bad cursor is the client's 400).
std::optional<storage::ListCursor> decodePageCursor(std::string_view cursor);

// verifier: null when the server verifies no tokens (then owner pages answer 401).
Response gamesPage(const Request& request, storage::Records& records, const TokenVerifier* verifier);

}  // namespace server
