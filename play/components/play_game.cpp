/*
 * Builds one fixed level at start and, on request, walks the cloud's list of level names and has
 * the spawner build a scene. Both routes use the StorageManager singleton, which is looked up at
 * each use and may be absent. downloadedCopy wraps its answer in the Result that buildLevel takes,
 * so a missing manager or an empty path is logged there as a failed build.
 */
#include "play/components/play_game.h"

#include "cloud/components/storage_manager.h"
#include "level/components/spawn_manager.h"
#include "play/components/level_build_routine.h"

namespace {

// The local path the storage manager gives for name (starting its download), or why there is none.
base::Result<std::filesystem::path> downloadedCopy(const std::string& name) {
    StorageManager* storage = StorageManager::_instance.get();
    if (!storage) return base::Error{"no StorageManager in the screen"};
    std::string path = storage->GetJsonFromStorage(name);
    if (path.empty()) return base::Error{"not a usable scene name: " + name};
    return std::filesystem::path(std::move(path));
}

}  // namespace

void PlayGame::start() {
    if (StorageManager* storage = StorageManager::_instance.get()) (void)storage->GetJsonFromStorage(kLevel);
    spawnLevel2(kLevel);
}

void PlayGame::spawnLevel2(const std::string& name) {
    (void)play::buildLevel(*this, assets, name, downloadedCopy(name), play::FoundLine::Silent, play::Where::Logged);
}

void PlayGame::playg(const std::string& scename) {
    StorageManager* storage = StorageManager::_instance.get();
    if (!storage) {
        log().info("no StorageManager in the screen");
        return;
    }
    const engine::Handle<PlayGame> self(this);
    // scename is copied into the callback because the caller's string may be gone when the names
    // arrive.
    storage->getListOfAllScenesNames([self, scename](const std::vector<std::string>& names) {
        // Empty when the component was destroyed before the answer came; nothing of it may be
        // touched then.
        PlayGame* game = self.get();
        if (!game) return;
        game->ScenesList = names;
        for (const std::string& name : game->ScenesList) {
            // Looked up again, since the pointer tested before the query may no longer be valid.
            if (StorageManager* s = StorageManager::_instance.get()) (void)s->GetJsonFromStorage(name);
            game->log().info(name + "_imepatikana");
            if (name == kLevel) {
                game->log().info("imepatikana");
                if (SpawnManager* spawner = SpawnManager::_instance.get()) (void)spawner->spawnLevel(scename);
            }
        }
    });
}
