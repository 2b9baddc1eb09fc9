#pragma once
// Removes its own object `time` seconds of scaled time after it starts. Frame-loop thread.
#include "platform/engine.h"

class DestroyObjectFree : public engine::Component {
public:
    const char* typeName() const override { return "DestroyObjectFree"; }
    float time = 10;
    void start() override {
        const engine::Handle<engine::GameObject> self(&gameObject());
        invoke(
            [this, self] {
                if (engine::GameObject* g = self.get()) scene().destroy(*g);
            },
            time);
    }
};
