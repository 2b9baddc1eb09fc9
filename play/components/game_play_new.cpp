/*
 * Loads the saved level names at start and builds the chosen one when the answer arrives, in
 * namesArrived. startGame and stopGame are separate from that path and only flip the layout.
 */
#include "play/components/game_play_new.h"

#include "catalogue/components/list_view_games.h"
#include "cloud/components/storage_manager.h"
#include "level/components/spawn_manager.h"
#include "play/object_switch.h"

using play::setActive;

void GamePlayNew::start() {
    StorageManager* storage = StorageManager::_instance.get();
    if (!storage) {
        log().info("no StorageManager in the screen");
        return;
    }
    // The answer can come after this component is gone, so the callback holds a weak handle and
    // checks it rather than capturing this.
    const engine::Handle<GamePlayNew> self(this);
    storage->getListOfAllScenesNames([self](const std::vector<std::string>& names) {
        if (GamePlayNew* g = self.get()) g->namesArrived(names);
    });
}

void GamePlayNew::namesArrived(const std::vector<std::string>& names) {
    ScenesList = names;
    // There is no break after a match: the remaining names still get their downloads, and a chosen
    // name listed twice is spawned twice.
    for (const std::string& name : ScenesList) {
        if (StorageManager* storage = StorageManager::_instance.get()) (void)storage->GetJsonFromStorage(name);
        if (name == ListViewGames::scenenamexs)
            if (SpawnManager* spawner = SpawnManager::_instance.get()) spawner->spawnLevel(name);
    }
}

void GamePlayNew::startGame() {
    setActive(pnlTop, false);
    setActive(pnlBottom, false);
    setActive(btnBottom, false);
    setActive(MainCamera, false);
    setActive(GameCamera, true);
    setActive(btnStop, true);
    setActive(btnJump, true);
    setActive(btnSave, false);
}

void GamePlayNew::stopGame() {
    setActive(pnlTop, true);
    setActive(pnlBottom, true);
    setActive(btnBottom, true);
    setActive(MainCamera, true);
    setActive(GameCamera, false);
    setActive(btnStop, false);
    setActive(btnJump, false);
    setActive(btnSave, false);
}
