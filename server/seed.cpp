#include "server/seed.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "server/names.h"
#include "server/storage/atomic_file.h"
#include "server/storage/database.h"

namespace server {
namespace {

struct SeedGame {
    std::string name;
    long plays = 0;
    long likes = 0;
    std::string png;
    std::string level;
};

bool readCount(const nlohmann::json& game, const char* key, long& out, std::string& error) {
    if (!game.contains(key)) return true;
    const auto& v = game[key];
    if (!v.is_number_integer() || v.get<long>() < 0 || v.get<long>() > kMaxSeedCount) {
        error = std::string(key) + " must be a whole number from 0 to " + std::to_string(kMaxSeedCount);
        return false;
    }
    out = v.get<long>();
    return true;
}

bool usableEmail(const std::string& email) {
    if (email.empty() || email.size() > 254 || email.find('@') == std::string::npos) return false;
    for (char c : email)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == ';') return false;
    return true;
}

}  // namespace

bool seedGames(const std::filesystem::path& seedDir, const std::filesystem::path& dataDir, storage::Database& db,
               std::string& error) {
    const auto manifestText = storage::readWholeFile(seedDir / kSeedManifest);
    if (!manifestText) {
        error = "seed: cannot read " + (seedDir / kSeedManifest).string();
        return false;
    }
    const auto manifest = nlohmann::json::parse(*manifestText, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        error = "seed: " + std::string(kSeedManifest) + " is not a JSON object";
        return false;
    }
    const std::string account = manifest.value("account", std::string());
    if (!usableEmail(account)) {
        error = "seed: the account is not an e-mail address";
        return false;
    }
    if (!manifest.contains("games") || !manifest["games"].is_array()) {
        error = "seed: no games array";
        return false;
    }

    std::vector<SeedGame> games;
    for (const auto& g : manifest["games"]) {
        SeedGame game;
        game.name = g.is_object() && g.contains("name") && g["name"].is_string() ? g["name"].get<std::string>() : "";
        if (auto reason = checkName(game.name)) {
            error = "seed: game name: " + *reason;
            return false;
        }
        std::string why;
        if (!readCount(g, "plays", game.plays, why) || !readCount(g, "likes", game.likes, why)) {
            error = "seed: " + game.name + ": " + why;
            return false;
        }
        auto png = storage::readWholeFile(seedDir / (game.name + ".png"));
        auto level = storage::readWholeFile(seedDir / (game.name + "_CustomLevel.txt"));
        if (!png || !level) {
            error = "seed: " + game.name + ": missing " + (png ? game.name + "_CustomLevel.txt" : game.name + ".png");
            return false;
        }
        game.png = std::move(*png);
        game.level = std::move(*level);
        games.push_back(std::move(game));
    }

    // The list shows the newest publication first: publish the last game first.
    for (auto it = games.rbegin(); it != games.rend(); ++it) {
        const SeedGame& game = *it;
        if (auto reason = storage::writeFileAtomically(dataDir / "images" / (game.name + ".png"), game.png)) {
            error = "seed: " + *reason;
            return false;
        }
        if (auto reason =
                storage::writeFileAtomically(dataDir / "levels" / (game.name + "_CustomLevel.txt"), game.level)) {
            error = "seed: " + *reason;
            return false;
        }
        const storage::ClaimResult claim = db.publishGame(game.name, account, error);
        if (claim == storage::ClaimResult::takenByOther) {
            error = "seed: " + game.name + " belongs to another account";
            return false;
        }
        if (claim == storage::ClaimResult::failed) {
            error = "seed: " + error;
            return false;
        }
        for (long i = 0; i < game.plays; ++i)
            if (!db.addPlay(game.name, error)) return false;
        for (long i = 0; i < game.likes; ++i)
            if (!db.addLike(game.name, error)) return false;
    }
    return true;
}

}  // namespace server
