#pragma once
// The layout of the persistent data folder: every file and folder the app keeps there, and the
// rule that turns a game name into a path. All the app's local state lives here as plain files;
// screens hand data to each other through them.
//
// A game name comes from the backend or a text field. A name that holds "/", "\", "..", NUL or a
// control character, is empty, or is longer than kMaxGameNameLength code points (or
// kMaxGameNameBytes bytes) never builds a path: the path functions fail with "not a usable scene
// name: " + name, so no file is ever written outside the folders below. The longest name with the
// longest suffix ("_CustomLevel.json") stays far under the 255 bytes that every file system here
// takes for a file name.
//
// Pure path logic plus a few whole-file helpers; any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace level {

namespace fs = std::filesystem;

inline constexpr std::string_view kAccountFile = "signingsuccess.txt";
inline constexpr std::string_view kSignInOutcomeFile = "signing.txt";
inline constexpr std::string_view kProviderSignInOutcomeFile = "signingu.txt";
inline constexpr std::string_view kAvailableScenesFile = "availablescenes.txt";
inline constexpr std::string_view kMyGamesFile = "mygames.txt";
inline constexpr std::string_view kImagesFolder = "images";
inline constexpr std::string_view kDownloadedLevelsFolder = "DownloadedLevels";
inline constexpr std::string_view kLevelSuffix = "_CustomLevel";
// The editor's draft of the level being made, in a folder of its own that no game's file can
// reach (game names hold no "/"): "EditorDraft/level.json", the level document of the editor's
// screen, and "EditorDraft/name.txt", the text of its scene-name field, written before the
// document. Both are written whole and atomically; the document's presence is the draft's.
inline constexpr std::string_view kDraftFolder = "EditorDraft";
inline constexpr std::string_view kDraftLevelFile = "level.json";
inline constexpr std::string_view kDraftNameFile = "name.txt";

inline constexpr size_t kMaxGameNameLength = 40;   // code points
// What the game server takes for its longest derived name: the server holds every name, also a
// cloud object's "N_CustomLevel.json", to 128 bytes (docs/names.md).
inline constexpr size_t kMaxGameNameBytes = 128 - (kLevelSuffix.size() + std::string_view(".json").size());

// Why name cannot be used, in the words a person reads under the name field; nothing when it can.
std::optional<std::string> gameNameProblem(std::string_view name);
// True when name may be used as (part of) a file name.
bool isSafeGameName(std::string_view name);
// The same test as a result: fails with "not a usable scene name: " + name.
base::Result<void> checkGameName(std::string_view name);

struct Account {
    std::string displayName;  // field 1
    std::string email;        // field 2: the publisher identity
};

class DataFolder {
public:
    explicit DataFolder(fs::path root) : root_(std::move(root)) {}
    const fs::path& root() const { return root_; }

    fs::path accountFile() const { return root_ / kAccountFile; }
    fs::path signInOutcomeFile() const { return root_ / kSignInOutcomeFile; }
    fs::path providerSignInOutcomeFile() const { return root_ / kProviderSignInOutcomeFile; }
    fs::path availableScenesFile() const { return root_ / kAvailableScenesFile; }
    fs::path myGamesFile() const { return root_ / kMyGamesFile; }
    fs::path imagesFolder() const { return root_ / kImagesFolder; }
    fs::path downloadedLevelsFolder() const { return root_ / kDownloadedLevelsFolder; }
    fs::path draftFolder() const { return root_ / kDraftFolder; }
    fs::path draftLevel() const { return draftFolder() / kDraftLevelFile; }
    fs::path draftName() const { return draftFolder() / kDraftNameFile; }

    // "images/" + N + ".png": a game's thumbnail.
    base::Result<fs::path> thumbnail(std::string_view game) const;
    // "DownloadedLevels/" + N + "_CustomLevel.json": a downloaded level document.
    base::Result<fs::path> downloadedLevel(std::string_view game) const;
    // N + ".png" at the top: the screenshot of the level being published.
    base::Result<fs::path> stagedScreenshot(std::string_view game) const;
    // N + "_CustomLevel.json" at the top: the current scene written before a cloud upload.
    base::Result<fs::path> stagedLevel(std::string_view game) const;

    // Creates "images" and "DownloadedLevels" when missing.
    base::Result<void> createFolders() const;

    // The account file split at ";". A missing file or a text without ";" is not signed in.
    // A display name holding ";" shifts the e-mail to field 3: field 2 is then part of the name.
    std::optional<Account> readAccount() const;
    // Writes "name;email" with no line end, replacing the file atomically.
    base::Result<void> writeAccount(const Account& account) const;

private:
    fs::path root_;
};

// The default persistent data folder: $XDG_DATA_HOME/plovik, else ~/.local/share/plovik.
fs::path defaultDataFolder();

}  // namespace level
