#include "platform/character.h"
#include "platform/engine/physics.h"

namespace platform::character {

namespace {

bool tagged(engine::Collider& c, const std::string& tag) {
    if (tag.empty() || c.gameObject().compareTag(tag)) return true;
    engine::RigidBody* body = c.attachedRigidBody();
    return body && body->gameObject().compareTag(tag);
}

}  // namespace

void Trigger::onTriggerEnter(engine::Collider& other) {
    if (on == TriggerOn::Enter) fire(other);
}

void Trigger::onCollisionEnter(const engine::Collision& collision) {
    if (on == TriggerOn::Collision && collision.collider) fire(*collision.collider);
}

void Trigger::fire(engine::Collider& other) {
    if (!tagged(other, otherTag)) return;
    Actions* list = actions.get();
    if (!list) list = gameObject().getComponent<Actions>();
    // The object that set it off: the body that carries the collider, else its own object.
    engine::RigidBody* body = other.attachedRigidBody();
    if (list) list->execute(body ? &body->gameObject() : &other.gameObject());
}

}  // namespace platform::character
