/*
 * Runs one pointer gesture at a time: press chooses the target, moveTo turns positions into deltas
 * for it, and release clears the gesture before sending its last events. Input is updated ahead of
 * the events for each change, so hooks read the new state. A hook may destroy the target, so its
 * handle is resolved again between events.
 */
#include "platform/engine/pointer_router.h"

#include <vector>

#include "platform/engine/physics.h"
#include "platform/engine/render_components.h"
#include "platform/engine/scene.h"

namespace engine {

GameObject* PointerRouter::pick(Vec2 screen) const {
    Scene* scene = engine_.activeScene();
    if (!scene) return nullptr;
    Camera* cam = Camera::main(*scene);
    if (!cam) return nullptr;
    return pickThroughGround(*scene, cam->screenPointToRay(screen), cam->farClipPlane);
}

GameObject* PointerRouter::pickThroughGround(const Scene& scene, const Ray& ray, float maxDistance) {
    const std::vector<RaycastHit> hits = Physics::raycastAll(scene, ray, maxDistance);
    for (size_t i = 0; i < hits.size(); ++i) {
        GameObject& g = hits[i].gameObject();
        const GroundGrid* grid = g.getComponent<GroundGrid>();
        // Relies on hits being sorted nearest first. With a grid at index 0 of two hits, the
        // second is returned; a grid that is the last hit is returned itself.
        if (grid && grid->enabled() && i + 1 < hits.size()) continue;  // what shows through it
        return &g;
    }
    return nullptr;
}

GameObject* PointerRouter::press(Vec2 screen, int button) {
    // A press during a gesture first finishes the old one at its last position, so its target
    // still gets its closing events.
    if (isPressed_) release(last_);
    Input& in = engine_.input();
    in.moveMouseTo(screen);
    in.setMouseButton(button, true);
    isPressed_ = true;
    dragging_ = false;
    button_ = button;
    last_ = screen;
    // With no target the gesture still counts as pressed, so release will lift the button in
    // Input.
    GameObject* target = engine_.overlay().takesPress(screen) ? nullptr : pick(screen);
    target_ = Handle<GameObject>(target);
    if (target) {
        PointerEvent e{screen, Vec2(0, 0), button};
        engine_.sendPointer(*target, e, PointerKind::Down);
    }
    return target_.get();
}

void PointerRouter::moveTo(Vec2 screen) {
    engine_.input().moveMouseTo(screen);
    // Must come before last_ is overwritten: from (10, 10) to (14, 9) gives (4, -1).
    const Vec2 delta = screen - last_;
    last_ = screen;
    if (!isPressed_) return;
    if (GameObject* target = target_.get()) {
        PointerEvent e{screen, delta, button_};
        if (!dragging_) {
            dragging_ = true;
            engine_.sendPointer(*target, e, PointerKind::BeginDrag);
        }
        // The begin-drag hook may have destroyed or switched off the target.
        if (GameObject* still = target_.get()) engine_.sendPointer(*still, e, PointerKind::Drag);
    } else {
        dragging_ = true;
    }
}

void PointerRouter::release(Vec2 screen) {
    if (!isPressed_) return;
    // Releasing at a new point counts as a move, so BeginDrag and Drag can be sent from here.
    if (screen != last_) moveTo(screen);
    engine_.input().setMouseButton(button_, false);
    // Cleared before the hooks run, so a press made inside one starts afresh instead of releasing
    // this gesture again.
    isPressed_ = false;
    const Handle<GameObject> pressed = target_;
    target_.reset();
    if (!pressed.get()) return;
    PointerEvent e{screen, Vec2(0, 0), button_};
    if (dragging_) engine_.sendPointer(*pressed.get(), e, PointerKind::EndDrag);
    if (GameObject* target = pressed.get()) engine_.sendPointer(*target, e, PointerKind::Up);
    // A click needs the release over the object that took the press.
    if (GameObject* target = pressed.get(); target && pick(screen) == target)
        engine_.sendPointer(*target, e, PointerKind::Click);
}

}  // namespace engine
