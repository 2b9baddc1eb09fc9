#pragma once
// The bootstrap of the melee "fighter" screen.
//
// When it starts it starts the download of the level "fighter" from the cloud store, then builds
// "fighter" (play/components/level_build_routine.h, no "FOUND" line, and where it stopped on a
// failure) from the path the storage manager gives for it, which starts a second download of the
// same file. The build reads the copy already in "DownloadedLevels" (an earlier visit's download,
// or the one the app puts there on its first run); the downloads serve the next visit.
//
// playg(scename) asks for the saved level names; when they arrive they are kept in ScenesList, and
// for every name in order the download of its level is started and name + "_imepatikana" logged;
// whenever the name is "fighter", "imepatikana" is logged and scename is built through the
// spawner (SpawnManager::spawnLevel). A failed query builds nothing.
//
// Frame-loop thread only. The catalogue is borrowed (main owns it), wired by the screen builder;
// the query's answer holds this component by a weak handle.
#include <string>
#include <vector>

#include "platform/asset_catalogue.h"
#include "platform/engine.h"

class PlayGame : public engine::Component {
public:
    static constexpr const char* kLevel = "fighter";

    const char* typeName() const override { return "PlayGame"; }
    platform::assets::AssetCatalogue* assets = nullptr;
    std::vector<std::string> ScenesList;

    void start() override;
    void playg(const std::string& scename);
    void spawnLevel2(const std::string& name);
};
