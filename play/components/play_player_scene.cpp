/*
 * Passes the chosen scene name to the spawner, ignoring its result, or logs that there is none.
 */
#include "play/components/play_player_scene.h"

#include "catalogue/components/list_view_games.h"
#include "level/components/spawn_manager.h"

void PlayPlayerScene::start() {
    if (SpawnManager* spawner = SpawnManager::_instance.get()) (void)spawner->spawnLevel(ListViewGames::scenenamexs);
    else log().info("no SpawnManager in the screen");
}
