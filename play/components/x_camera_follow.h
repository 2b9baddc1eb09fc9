#pragma once
// Keeps the camera at its starting position plus the player's position, every physics step: its
// starting position acts as a fixed offset from the player.
//
// Threads: frame-loop thread only. Ownership: the player by a weak handle.
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace play {

class xCameraFollow final : public engine::Component {
public:
    const char* typeName() const override { return "xCameraFollow"; }

    engine::Handle<engine::GameObject> player;  // authored
    engine::Vec3 myPos{0, 0, 0};
    engine::Vec3 plyrPos{0, 0, 0};

    void start() override;
    void fixedUpdate() override;
};

}  // namespace play
