#pragma once
// Spins its object about the world's up axis at rotationSpeed degrees per second of scaled time
// (it stands still while the game is frozen). Frame-loop thread.
#include "platform/engine.h"

class RotateCoins : public engine::Component {
public:
    const char* typeName() const override { return "RotateCoins"; }
    float rotationSpeed = 90;
    void update() override {
        transform().rotate({0, rotationSpeed * time().deltaTime(), 0}, true);
    }
};
