/*
 * Logs each trigger entry, then destroys its own object, not the entrant, if the entrant is tagged
 * "Player".
 */
#include "play/components/detect_collision.h"

#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene.h"

namespace play {

void detectCollision::onTriggerEnter(engine::Collider& other) {
    log().info("Do something else here");
    if (other.gameObject().compareTag("Player")) scene().destroy(gameObject());
}

}  // namespace play
