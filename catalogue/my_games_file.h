#pragma once
// "mygames.txt": one line per listed game, its name, ";" and its publisher's user name (the e-mail
// the backend returns). The catalogue loader and the my-games grid rebuild it after each list
// reply; the my-games grid and the game detail view read it. Pure text and file helpers; any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/backend_records.h"

namespace catalogue {

// gamename + ";" + username + the line end (a single line feed).
std::string myGamesLine(const cloud::GameList& entry);

// A game name holding "/" or "\" would name a file outside its folder; such list entries are
// passed over by the list readers.
bool holdsPathSeparator(std::string_view name);

// An entry whose name or user name holds a line break ("\n" or "\r") cannot be written as one
// line: its second half would read as another game's line. The list readers do not take it.
bool fitsOnOneLine(const cloud::GameList& entry);

// The lines of a text file as a reader of whole lines sees them: split at "\n", "\r\n" or "\r",
// with no empty last line for a final line end. A missing file is a failure.
base::Result<std::vector<std::string>> readAllLines(const std::filesystem::path& file);

// The author the lines give for game: the second ";"-field of the last line whose first field is
// game; lines without ";" are passed over. nullopt when no line names the game.
std::optional<std::string> authorOf(const std::vector<std::string>& lines, std::string_view game);

}  // namespace catalogue
