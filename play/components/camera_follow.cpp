/*
 * Holds the camera at a fixed offset from the player, looking the player up by name at start and
 * again in lateUpdate while the handle is empty.
 */
#include "play/components/camera_follow.h"

#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace play {

void CameraFollow::findPlayer() {
    engine::GameObject* p = scene().find("Player");
    if (!p) {
        p = scene().find("Player 1");
        if (!p) return;
        // Renamed before logging, so the message reads "Player player found".
        p->setName("Player");
        log().info(p->name() + " player found");
    }
    player = p;
    lookAt = p;
    target = p;
    startPosition = transform().position() - p->transform().position();
}

void CameraFollow::start() { findPlayer(); }

void CameraFollow::lateUpdate() {
    if (!player) findPlayer();
    engine::GameObject* p = player.get();
    if (!p) return;
    transform().setPosition(p->transform().position() + kOffset);
}

}  // namespace play
