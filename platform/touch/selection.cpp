#include "platform/engine/physics.h"
#include "platform/engine/scene.h"
#include "platform/touch.h"

namespace platform::touch {

void SelectableBehaviour::awake() { selectable = engine::Handle<Selectable>(gameObject().getComponent<Selectable>()); }

void Selectable::select() {
    if (selected_) return;
    selected_ = true;
    for (auto* b : gameObject().getComponents<SelectableBehaviour>())
        if (b->selectable.get() == this) b->onSelected();
}

void Selectable::deselect() {
    if (!selected_) return;
    selected_ = false;
    for (auto* b : gameObject().getComponents<SelectableBehaviour>())
        if (b->selectable.get() == this) b->onDeselected();
}

void RendererSelectedColor::onSelected() {
    saved_.clear();
    for (auto* r : gameObject().getComponentsInChildren<engine::MeshRenderer>(true)) {
        saved_.push_back({engine::Handle<engine::MeshRenderer>(r), r->color()});
        r->setColor(selectedColor);
    }
}

void RendererSelectedColor::onDeselected() {
    for (auto& s : saved_)
        if (auto* r = s.renderer.get()) r->setColor(s.color);
    saved_.clear();
}

void SelectByFinger::update() {
    for (const Finger& f : TouchInput::current()) {
        if (!f.tap) continue;
        engine::Camera* cam = engine::Camera::main(scene());
        if (!cam) continue;
        auto hit = engine::Physics::raycast(scene(), cam->screenPointToRay(f.screenPosition), cam->farClipPlane);
        Selectable* hitSelectable = hit ? hit->gameObject().getComponentInParent<Selectable>() : nullptr;
        if (!hitSelectable && !deselectWithNothing) continue;
        Selectable* before = selected_.get();
        if (before == hitSelectable && before && before->isSelected()) continue;
        if (before) before->deselect();
        selected_ = engine::Handle<Selectable>(hitSelectable);
        if (hitSelectable) hitSelectable->select();
    }
}

}  // namespace platform::touch
