/*
 * Builds the chosen game from a path worked out under the data directory, so no StorageManager is
 * needed, and then restores normal time whatever the build returned.
 */
#include "play/components/run_scene2.h"

#include "catalogue/components/grid_view_games.h"
#include "level/data_folder.h"
#include "play/components/level_build_routine.h"

void RunScene2::start() {
    spawnLevel2(GridViewGames::scenenamexs);
    log().info("restart click");
    engine().time().setTimeScale(1);
}

void RunScene2::spawnLevel2(const std::string& name) {
    const level::DataFolder folder(engine().dataDir());
    (void)play::buildLevel(*this, assets, name, folder.downloadedLevel(name), play::FoundLine::Logged,
                           play::Where::Silent);
}
