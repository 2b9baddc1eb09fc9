#pragma once
// Sample games for a backend that starts empty: a seed folder holds "seed.json" and, for every game
// G it names, the thumbnail "G.png" and the level document "G_CustomLevel.txt":
//
//   {"account": "samples@plovik.app",
//    "games": [{"name": "Harbour", "plays": 1250, "likes": 87}, ...]}
//
// seedGames publishes each game as the publish chain would (stored thumbnail and level document,
// listed under the account, which then owns the name) and gives it its play and like counts; the
// manifest's first game is listed first. The whole seed is read and checked before anything is
// written, so a broken seed writes nothing. Called once, by the owner thread before the server
// listens (Server::create does it for a new data folder when ServerOptions::seedDir is set).
#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace server {
namespace storage {
class Blobs;
class Records;
}

inline constexpr const char* kSeedManifest = "seed.json";
// Counts above this are refused: each count is stored one increment at a time.
inline constexpr long kMaxSeedCount = 10000;

// The bytes of the files it stored, or a one-line reason when the seed cannot be read or does not
// hold together, or a write fails (the games published before it stay).
base::Result<std::uint64_t> seedGames(const std::filesystem::path& seedDir, storage::Blobs& blobs,
                                      storage::Records& store);

}  // namespace server
