#include "platform/engine/pointer_router.h"

#include "platform/engine/physics.h"
#include "platform/engine/render_components.h"
#include "platform/engine/scene.h"

namespace engine {

GameObject* PointerRouter::pick(Vec2 screen) const {
    Scene* scene = engine_.activeScene();
    if (!scene) return nullptr;
    Camera* cam = Camera::main(*scene);
    if (!cam) return nullptr;
    auto hit = Physics::raycast(*scene, cam->screenPointToRay(screen), cam->farClipPlane);
    return hit ? &hit->gameObject() : nullptr;
}

GameObject* PointerRouter::press(Vec2 screen, int button) {
    if (isPressed_) release(last_);
    Input& in = engine_.input();
    in.moveMouseTo(screen);
    in.setMouseButton(button, true);
    isPressed_ = true;
    button_ = button;
    last_ = screen;
    GameObject* target = pick(screen);
    target_ = Handle<GameObject>(target);
    if (target) {
        PointerEvent e{screen, Vec2(0, 0), button};
        engine_.sendPointer(*target, e, PointerKind::Down);
    }
    return target_.get();
}

void PointerRouter::moveTo(Vec2 screen) {
    engine_.input().moveMouseTo(screen);
    const Vec2 delta = screen - last_;
    last_ = screen;
    if (!isPressed_) return;
    if (GameObject* target = target_.get()) {
        PointerEvent e{screen, delta, button_};
        engine_.sendPointer(*target, e, PointerKind::Drag);
    }
}

void PointerRouter::release(Vec2 screen) {
    if (!isPressed_) return;
    if (screen != last_) moveTo(screen);
    engine_.input().setMouseButton(button_, false);
    isPressed_ = false;
    const Handle<GameObject> pressed = target_;
    target_.reset();
    GameObject* target = pressed.get();
    if (!target) return;
    PointerEvent e{screen, Vec2(0, 0), button_};
    engine_.sendPointer(*target, e, PointerKind::Up);
    // A click needs the release over the object that took the press.
    if (pressed.get() && pick(screen) == pressed.get()) engine_.sendPointer(*target, e, PointerKind::Click);
}

}  // namespace engine
