/*
 * Writes and reads the text lines that tie a game to its publisher. Callers check an entry with
 * holdsPathSeparator() and fitsOnOneLine(), format it with myGamesLine(), and later pass the
 * result of readAllLines() to authorOf(). The functions share no state.
 */
#include "catalogue/my_games_file.h"

#include "platform/engine/files.h"

namespace catalogue {

std::string myGamesLine(const cloud::GameList& entry) { return entry.gamename + ";" + entry.username + "\n"; }

bool holdsPathSeparator(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

bool fitsOnOneLine(const cloud::GameList& entry) {
    return entry.gamename.find_first_of("\r\n") == std::string::npos &&
           entry.username.find_first_of("\r\n") == std::string::npos;
}

base::Result<std::vector<std::string>> readAllLines(const std::filesystem::path& file) {
    auto text = engine::files::readFile(file);
    if (!text) return text.error();
    std::vector<std::string> lines;
    std::string line;
    const std::string& t = *text;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '\n' || c == '\r') {
            // The clear() after the move matters: a moved-from string has no guaranteed content.
            lines.push_back(std::move(line));
            line.clear();
            // Steps over the "\n" of a "\r\n" pair, which would otherwise add an empty line.
            // "a\r\nb" gives "a" and "b", while "a\n\nb" keeps its empty middle line.
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    // Adds a last line that has no line end.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::optional<std::string> authorOf(const std::vector<std::string>& lines, std::string_view game) {
    std::optional<std::string> author;
    for (const auto& line : lines) {
        const size_t first = line.find(';');
        if (first == std::string::npos) continue;
        if (std::string_view(line).substr(0, first) != game) continue;
        const size_t second = line.find(';', first + 1);
        // Overwrites an earlier match, so the last line wins. The field runs to the second ";" or
        // to the end of the line: "Maze;ann;x" gives "ann", and "Maze;" gives an empty author, not
        // nullopt.
        author = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    return author;
}

}  // namespace catalogue
