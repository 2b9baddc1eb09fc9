#pragma once
// Keeps the camera behind the object named "Player" (a "Player 1" is renamed "Player" when no
// "Player" is there), at the player's position + (0, 1, -5), without turning, after all other
// per-frame work (lateUpdate). Without a player it stays where it is and looks again next frame.
//
// Threads: frame-loop thread only. Ownership: the player by weak handles.
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace play {

class CameraFollow final : public engine::Component {
public:
    const char* typeName() const override { return "CameraFollow"; }

    engine::Handle<engine::GameObject> player;
    engine::Handle<engine::GameObject> lookAt;  // the player's transform
    engine::Handle<engine::GameObject> target;  // the player's transform
    engine::Vec3 startPosition{0, 0, 0};        // camera minus player, when the player was found

    static constexpr engine::Vec3 kOffset{0, 1, -5};

    void start() override;
    void lateUpdate() override;

private:
    void findPlayer();
};

}  // namespace play
