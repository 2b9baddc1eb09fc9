#pragma once
// "likedgames.txt" in the persistent data folder: the games liked from this device, one name a
// line, each ending in a single line feed. The detail view reads it when it opens (a game listed
// there shows "Liked" and takes no further like) and adds a game once the backend has counted its
// like. Nobody else reads or writes it; it is never deleted. The file is written whole and
// atomically, so a crash leaves the old list or the new one.
//
// Pure file helpers; any thread, but two writers at once would lose one's game (the detail view,
// on the frame-loop thread, is the only writer).
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace play {

inline constexpr std::string_view kLikedGamesFile = "likedgames.txt";

class LikedGames {
public:
    explicit LikedGames(const std::filesystem::path& dataFolder) : file_(dataFolder / kLikedGamesFile) {}
    const std::filesystem::path& file() const { return file_; }

    // Whether game was liked from this device. A missing or unreadable file lists nothing.
    bool contains(std::string_view game) const;
    // Adds game to the list (once). A name holding a line break cannot be one line and is refused.
    base::Result<void> add(std::string_view game) const;

private:
    std::filesystem::path file_;
};

}  // namespace play
