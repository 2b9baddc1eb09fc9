#pragma once
// The catalogue's pages as HTML text, from what the routes read: no storage here, and no e-mail
// address ever reaches a page (the views hold none). Every name is escaped where it is written.
// Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server::web {

// Where the pages point: the server's public address (for the absolute links that preview cards
// need) and where "Get Plovik" leads.
struct Site {
    std::string publicUrl;  // "https://games.example.org", no trailing slash
    std::string getAppUrl;  // the app's store listing; empty: the server's own "/get" page
};

struct Tile {
    std::string name;
    std::int64_t plays = 0;
    std::int64_t likes = 0;
};

struct ListView {
    std::vector<Tile> tiles;
    std::optional<std::string> older;  // the cursor of the next older page, when there is one
    std::optional<std::string> newer;  // the cursor of the next newer page, when there is one
    std::optional<std::string> query;  // a search: its text (no paging then)
};

struct GameView {
    std::string name;
    std::string author;  // a display name; empty: "a Plovik player"
    std::int64_t plays = 0;
    std::int64_t likes = 0;
};

inline constexpr const char* kStylesheetPath = "/web/catalogue.css";
inline constexpr const char* kScriptPath = "/web/catalogue.js";

std::string frontPage(const Site& site, const ListView& view);
std::string gamePage(const Site& site, const GameView& game);
std::string notFoundPage(const Site& site);
std::string getAppPage(const Site& site);

// The one stylesheet and the one script the pages use.
const std::string& stylesheet();
const std::string& script();

}  // namespace server::web
