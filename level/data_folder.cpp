/*
 * Turns game names into file paths under the data folder, and reads and writes the account file
 * there. The four paths built from a game name go through under, which checks the name first, so a
 * refused name gives an error instead of a path. The rules sit in gameNameProblem; isSafeGameName
 * and checkGameName restate its answer as a bool and a result.
 */
#include "level/data_folder.h"

#include <cstdlib>

#include "platform/engine/files.h"
#include "platform/engine/utf8.h"

namespace level {

std::optional<std::string> gameNameProblem(std::string_view name) {
    if (name.empty()) return "A name is needed";
    for (char ch : name) {
        if (ch == '/' || ch == '\\') return "A name can't hold / or \\ (it would be a folder path)";
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return "A name can't hold tabs, line breaks or other control characters";
    }
    if (name.find("..") != std::string_view::npos) return "A name can't hold \"..\"";
    if (engine::utf8::codePointCount(name) > kMaxGameNameLength)
        return "A name can be at most " + std::to_string(kMaxGameNameLength) + " characters long";
    // The byte limit is 128 - (12 + 5) = 111, so 40 three-byte characters pass the count above but
    // fail here with 120 bytes.
    if (name.size() > kMaxGameNameBytes) return "This name is too long for the game server; use fewer special letters";
    return std::nullopt;
}

bool isSafeGameName(std::string_view name) { return !gameNameProblem(name); }

base::Result<void> checkGameName(std::string_view name) {
    if (isSafeGameName(name)) return {};
    return base::Error{"not a usable scene name: " + std::string(name)};
}

namespace {

base::Result<fs::path> under(const fs::path& folder, std::string_view game, std::string_view suffix) {
    if (auto checked = checkGameName(game); !checked) return checked.error();
    // The suffix is appended as text, so a dot in the name survives: "v1.2" gives "v1.2.png".
    return folder / (std::string(game) + std::string(suffix));
}

}  // namespace

base::Result<fs::path> DataFolder::thumbnail(std::string_view game) const {
    return under(imagesFolder(), game, ".png");
}

base::Result<fs::path> DataFolder::downloadedLevel(std::string_view game) const {
    return under(downloadedLevelsFolder(), game, std::string(kLevelSuffix) + ".json");
}

base::Result<fs::path> DataFolder::stagedScreenshot(std::string_view game) const {
    return under(root_, game, ".png");
}

base::Result<fs::path> DataFolder::stagedLevel(std::string_view game) const {
    return under(root_, game, std::string(kLevelSuffix) + ".json");
}

base::Result<void> DataFolder::createFolders() const {
    if (auto r = engine::files::createDirectories(imagesFolder()); !r) return r;
    return engine::files::createDirectories(downloadedLevelsFolder());
}

std::optional<Account> DataFolder::readAccount() const {
    auto text = engine::files::readFile(accountFile());
    if (!text) return std::nullopt;
    const std::string& t = *text;
    const size_t first = t.find(';');
    if (first == std::string::npos) return std::nullopt;
    const size_t second = t.find(';', first + 1);
    Account a;
    a.displayName = t.substr(0, first);
    // In "Ann;mail;x" the separators are at 3 and 8, so the length is 8 - 3 - 1 = 4, "mail".
    // Without a second ";" the field runs to the end of the text.
    a.email = t.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    return a;
}

base::Result<void> DataFolder::writeAccount(const Account& account) const {
    return engine::files::writeFileAtomic(accountFile(), account.displayName + ";" + account.email);
}

fs::path defaultDataFolder() {
    // A variable that is set but empty counts as unset. With neither usable, the folder depends on
    // the working directory at the time of the call.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "plovik";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "plovik";
    return fs::current_path() / "plovik-data";
}

}  // namespace level
