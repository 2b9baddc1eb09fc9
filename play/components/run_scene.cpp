/*
 * Hands the last saved scene name to the spawner once, at start, or logs its absence.
 */
#include "play/components/run_scene.h"

#include "cloud/components/storage_manager.h"
#include "level/components/spawn_manager.h"

void RunScene::start() {
    if (SpawnManager* spawner = SpawnManager::_instance.get()) spawner->spawnLevel2(StorageManager::sceneNameToLoad);
    else log().info("no SpawnManager in the screen");
}
