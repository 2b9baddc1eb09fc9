#pragma once
// The bootstrap of "testplayer": when it starts it builds the published game chosen in a grid
// (GridViewGames::scenenamexs) from the copy the catalogue loader downloaded,
// "DownloadedLevels/" + name + "_CustomLevel.json" (play/components/level_build_routine.h, with
// its "FOUND" line), then logs "restart click" and sets the time scale to 1, so a game over in an
// earlier screen does not freeze this one (even when the build failed).
//
// Frame-loop thread only. The catalogue is borrowed (main owns it), wired by the screen builder.
#include <string>

#include "platform/asset_catalogue.h"
#include "platform/engine.h"

class RunScene2 : public engine::Component {
public:
    const char* typeName() const override { return "RunScene2"; }
    platform::assets::AssetCatalogue* assets = nullptr;

    void start() override;
    void spawnLevel2(const std::string& name);
};
