#pragma once
// A trigger volume behind the runner: whatever enters it makes the spawner remove its oldest
// segment (whatever it is, no tag test). The object needs a trigger collider. Frame-loop thread;
// the spawner is a weak handle.
#include "play/components/obstacle_spawner.h"
#include "platform/engine.h"

class Destroyer : public engine::Component {
public:
    const char* typeName() const override { return "Destroyer"; }
    engine::Handle<ObstacleSpawner> obstacleSpawner;
    void onTriggerEnter(engine::Collider&) override {
        if (ObstacleSpawner* s = obstacleSpawner.get()) s->RemoveFirst();
    }
};
