/*
 * Fetches the saved level names at start, builds the chosen level when they arrive, and switches
 * the screen between its idle and play layouts. start hands the storage manager a callback that
 * leads to namesArrived, and both ways of failing there end in cannotOpen. startGame and stopGame
 * only switch objects on or off and do not depend on the level having been built.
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
    // The answer may come after this component is gone; the weak handle then yields null and the
    // names are dropped.
    const engine::Handle<GamePlayNew> self(this);
    storage->getListOfAllScenesNames([self](const std::vector<std::string>& names) {
        if (GamePlayNew* g = self.get()) g->namesArrived(names);
    });
}

void GamePlayNew::namesArrived(const std::vector<std::string>& names) {
    ScenesList = names;
    // The choice is read when the names arrive, not when the query was sent.
    const std::string& chosen = ListViewGames::scenenamexs;
    bool listed = false;
    for (const std::string& name : ScenesList) {
        // The result is discarded, so a download that fails to start does not stop the loop.
        if (StorageManager* storage = StorageManager::_instance.get()) (void)storage->GetJsonFromStorage(name);
        if (name != chosen) continue;
        // Set before building, so a failed build shows its own error and not the "not in your
        // cloud" message as well.
        listed = true;
        if (SpawnManager* spawner = SpawnManager::_instance.get())
            if (auto built = spawner->spawnLevel(name); !built) cannotOpen(name, built.error().message);
    }
    if (!listed) cannotOpen(chosen, "It is not in your cloud any more.");
}

void GamePlayNew::cannotOpen(const std::string& name, const std::string& why) {
    log().info("This level can't be opened: " + name + ": " + why);
    // Label and card are checked separately, so the card still shows when there is no label for
    // the reason.
    if (engine::Text* t = unopenableReason.get()) t->text = why;
    if (engine::GameObject* card = unopenableCard.get()) card->setActive(true);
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
