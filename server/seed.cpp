/*
 * Publishes a folder of sample games to the blob store and the records. readSeed first loads and
 * checks the manifest and all files in memory, so a seed with a mistake in it stops before
 * anything is written. seedGames then stores each game's files, claims its name for the account
 * and adds its counts. An error during that second part leaves the games written so far in place.
 */
#include "server/seed.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/names.h"
#include "server/storage/atomic_file.h"
#include "server/storage/blobs.h"
#include "server/storage/records.h"

namespace server {
namespace {

struct SeedGame {
    std::string name;
    long plays = 0;
    long likes = 0;
    std::string png;
    std::string level;
};

// A missing key counts as 0; a value that is present but wrong is an error.
base::Result<long> readCount(const nlohmann::json& game, const char* key) {
    if (!game.contains(key)) return 0L;
    const auto& v = game[key];
    // The type is tested first, so "3" as text or 3.0 is refused before it is read as a long.
    if (!v.is_number_integer() || v.get<long>() < 0 || v.get<long>() > kMaxSeedCount)
        return base::Error{std::string(key) + " must be a whole number from 0 to " + std::to_string(kMaxSeedCount)};
    return v.get<long>();
}

bool usableEmail(const std::string& email) {
    if (email.empty() || email.size() > 254 || email.find('@') == std::string::npos) return false;
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and be
    // refused as control characters.
    for (char c : email)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == ';') return false;
    return true;
}

base::Error seedError(const std::string& why) { return base::Error{"seed: " + why}; }

// Every game of the manifest with its files, or why the seed does not hold together.
base::Result<std::vector<SeedGame>> readSeed(const std::filesystem::path& seedDir, std::string& account) {
    const auto manifestText = storage::readWholeFile(seedDir / kSeedManifest);
    if (!manifestText) return seedError("cannot read " + (seedDir / kSeedManifest).string());
    // With exceptions turned off, text that is not JSON gives a discarded value, tested next.
    const auto manifest = nlohmann::json::parse(*manifestText, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return seedError(std::string(kSeedManifest) + " is not a JSON object");
    account = manifest.contains("account") && manifest["account"].is_string() ? manifest["account"].get<std::string>()
                                                                               : std::string();
    // A missing account, or one that is not a string, has become empty above and is refused here.
    if (!usableEmail(account)) return seedError("the account is not an e-mail address");
    if (!manifest.contains("games") || !manifest["games"].is_array()) return seedError("no games array");

    std::vector<SeedGame> games;
    for (const auto& g : manifest["games"]) {
        SeedGame game;
        // An entry that is not an object gets an empty name, which checkName refuses. The name
        // must pass that check before it becomes part of the file paths below.
        game.name = g.is_object() && g.contains("name") && g["name"].is_string() ? g["name"].get<std::string>() : "";
        if (auto checked = checkName(game.name); !checked) return seedError("game name: " + checked.error().message);
        auto plays = readCount(g, "plays");
        if (!plays) return seedError(game.name + ": " + plays.error().message);
        auto likes = readCount(g, "likes");
        if (!likes) return seedError(game.name + ": " + likes.error().message);
        game.plays = *plays;
        game.likes = *likes;
        auto png = storage::readWholeFile(seedDir / (game.name + ".png"));
        if (!png) return seedError(game.name + ": missing " + game.name + ".png");
        auto level = storage::readWholeFile(seedDir / (game.name + "_CustomLevel.txt"));
        if (!level) return seedError(game.name + ": missing " + game.name + "_CustomLevel.txt");
        game.png = std::move(png).value();
        game.level = std::move(level).value();
        games.push_back(std::move(game));
    }
    return games;
}

}  // namespace

base::Result<std::uint64_t> seedGames(const std::filesystem::path& seedDir, storage::Blobs& blobs,
                                      storage::Records& store) {
    std::string account;
    auto games = readSeed(seedDir, account);
    if (!games) return games.error();

    std::uint64_t stored = 0;
    // The list shows the newest publication first: publish the last game first.
    for (auto it = games->rbegin(); it != games->rend(); ++it) {
        const SeedGame& game = *it;
        // The pairs hold pointers into game, so the bytes are not copied. Both files are stored
        // before publishGame, so a failed put leaves this game unpublished.
        for (const auto& [key, bytes] : {std::pair{"images/" + game.name + ".png", &game.png},
                                         std::pair{"levels/" + game.name + "_CustomLevel.txt", &game.level}}) {
            if (auto written = blobs.put(key, *bytes, ""); !written)
                return seedError(written.error().message);
            stored += bytes->size();
        }
        auto claim = store.publishGame(game.name, account);
        if (!claim) return seedError(claim.error().message);
        if (*claim == storage::Claim::takenByOther) return seedError(game.name + " belongs to another account");
        // One store call for each play and like, so large counts make seeding slow; kMaxSeedCount
        // bounds them.
        for (long i = 0; i < game.plays; ++i)
            if (auto added = store.addPlay(game.name); !added) return seedError(added.error().message);
        for (long i = 0; i < game.likes; ++i)
            if (auto added = store.addLike(game.name); !added) return seedError(added.error().message);
    }
    return stored;
}

}  // namespace server
