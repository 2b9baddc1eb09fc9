/*
 * Reports each trigger entry to the checkpoint manager, or does nothing while that handle is
 * empty.
 */
#include "play/components/check_point_event.h"

#include "platform/engine/physics.h"

namespace play {

void CheckPointEvent::onTriggerEnter(engine::Collider& other) {
    if (auto* m = checkpointManager.get()) m->checkpointPassed(gameObject(), other.gameObject());
}

}  // namespace play
