/*
 * Looks up and extends a list of names stored one per line. Both methods read the whole file on
 * each call, so no copy in memory can go stale, and add writes the full list back.
 */
#include "play/liked_games.h"

#include <algorithm>
#include <vector>

#include "catalogue/my_games_file.h"
#include "platform/engine/files.h"

namespace play {

namespace {

std::vector<std::string> linesOf(const std::filesystem::path& file) {
    auto lines = catalogue::readAllLines(file);
    return lines ? std::move(lines).value() : std::vector<std::string>{};
}

}  // namespace

bool LikedGames::contains(std::string_view game) const {
    const auto lines = linesOf(file_);
    return std::find(lines.begin(), lines.end(), game) != lines.end();
}

base::Result<void> LikedGames::add(std::string_view game) const {
    // An empty name would leave a blank line, and a line break would turn one name into two
    // entries.
    if (game.empty() || game.find_first_of("\r\n") != std::string_view::npos)
        return base::Error{"a game name that is not one line cannot be remembered as liked"};
    std::vector<std::string> lines = linesOf(file_);
    // A name already listed counts as success and leaves the file untouched.
    if (std::find(lines.begin(), lines.end(), game) != lines.end()) return {};
    lines.emplace_back(game);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    auto written = engine::files::writeFileAtomic(file_, text);
    if (!written) return base::Error{written.error().message};
    return {};
}

}  // namespace play
