#pragma once
// A bootstrap that, when it starts, builds the level the player saved last
// (StorageManager::sceneNameToLoad) on top of what its screen holds, through the screen's spawner
// (SpawnManager::spawnLevel2, which refreshes the local copy from the cloud store and reads the
// copy already there). Frame-loop thread only.
#include "platform/engine.h"

class RunScene : public engine::Component {
public:
    const char* typeName() const override { return "RunScene"; }
    void start() override;
};
