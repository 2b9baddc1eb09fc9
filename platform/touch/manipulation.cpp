/*
 * Moves and turns an object from the fingers of the current frame. Both components first ask
 * mayAct whether their Selectable allows it, then reduce the finger list to one movement or one
 * angle and apply it relative to the main camera. They keep no gesture state between frames, so
 * each update adds only that frame's change.
 */
#include <cmath>

#include "platform/engine/scene.h"
#include "platform/touch.h"

namespace platform::touch {

namespace {

// True when the component may act: it found no Selectable when it woke, or that Selectable is
// selected now.
bool mayAct(const engine::Handle<Selectable>& required) {
    // The id tells "never had one" from "had one that is gone": after the Selectable is destroyed
    // the id remains but get() gives null, and the object stays still.
    if (!required.id()) return true;
    const Selectable* s = required.get();
    return s && s->isSelected();
}

}  // namespace

float twistDegrees(const std::vector<Finger>& fingers) {
    if (fingers.size() < 2) return 0.0f;
    const engine::Vec2 before = fingers[1].lastScreenPosition - fingers[0].lastScreenPosition;
    const engine::Vec2 now = fingers[1].screenPosition - fingers[0].screenPosition;
    // Fingers at nearly the same point give a line with no usable direction.
    if (glm::length(before) < 1e-3f || glm::length(now) < 1e-3f) return 0.0f;
    // A line turning from (1, 0) to (0, 1) has cross 1 and dot 0, so atan2 gives +90 degrees.
    const float cross = before.x * now.y - before.y * now.x;
    return glm::degrees(std::atan2(cross, glm::dot(before, now)));
}

void DragTranslate::awake() { requiredSelectable = engine::Handle<Selectable>(gameObject().getComponent<Selectable>()); }

void DragTranslate::update() {
    if (!mayAct(requiredSelectable)) return;
    const auto fingers = TouchInput::current();
    if (fingers.empty()) return;
    engine::Vec2 delta(0, 0);
    for (const auto& f : fingers) delta += f.screenDelta();
    // Fingers moving by (6, 0) and (2, 0) drag by (4, 0), while (5, 0) and (-5, 0) cancel out.
    delta /= static_cast<float>(fingers.size());
    if (glm::length(delta) < 1e-6f) return;
    engine::Camera* cam = engine::Camera::main(scene());
    if (!cam) return;
    engine::Vec3 sp = cam->worldToScreenPoint(transform().position());
    // Only x and y change; the kept z is the depth that screenToWorldPoint needs to put the object
    // back at its distance.
    sp.x += delta.x;
    sp.y += delta.y;
    transform().setPosition(cam->screenToWorldPoint(sp));
}

void TwistRotate::awake() { requiredSelectable = engine::Handle<Selectable>(gameObject().getComponent<Selectable>()); }

void TwistRotate::update() {
    if (!mayAct(requiredSelectable)) return;
    const float degrees = twistDegrees(TouchInput::current());
    if (degrees == 0.0f) return;
    engine::Camera* cam = engine::Camera::main(scene());
    if (!cam) return;
    // Multiplying on the left turns the object about the camera's axis in world space, whatever
    // its own orientation.
    transform().setRotation(engine::angleAxis(degrees, cam->transform().forward()) * transform().rotation());
}

}  // namespace platform::touch
