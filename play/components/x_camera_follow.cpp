/*
 * Records the start position once, then adds the player's position to it per physics step; without
 * a player nothing moves.
 */
#include "play/components/x_camera_follow.h"

namespace play {

void xCameraFollow::start() { myPos = transform().position(); }

void xCameraFollow::fixedUpdate() {
    engine::GameObject* p = player.get();
    if (!p) return;
    plyrPos = p->transform().position();
    transform().setPosition(myPos + plyrPos);
}

}  // namespace play
