#pragma once
// A bootstrap that, when it starts, builds the saved scene chosen in the list
// (ListViewGames::scenenamexs) through the screen's spawner (SpawnManager::spawnLevel: the
// previous level is cleared first, the local copy is refreshed from the cloud store and the copy
// already there is read). Frame-loop thread only.
#include "platform/engine.h"

class PlayPlayerScene : public engine::Component {
public:
    const char* typeName() const override { return "PlayPlayerScene"; }
    void start() override;
};
