#pragma once
// A second track-segment spawner: the same fields and behaviour as ObstacleSpawner, and it logs
// "luaku" every frame. Frame-loop thread only.
#include "play/components/obstacle_spawner.h"

class SpawnObs : public ObstacleSpawner {
public:
    const char* typeName() const override { return "SpawnObs"; }
    void update() override {
        log().info("luaku");
        ObstacleSpawner::update();
    }
};
