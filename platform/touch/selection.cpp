/*
 * Turns taps into a single selection and tells those concerned. SelectByFinger::update picks the
 * object under a tap and passes its target to select(), which switches the Selectables over; each
 * Selectable then calls the behaviours bound to it, such as the tint. Code that calls
 * Selectable::select() directly changes that object's state but not the screen's selection.
 */
#include "platform/engine/physics.h"
#include "platform/engine/pointer_router.h"
#include "platform/engine/scene.h"
#include "platform/touch.h"

namespace platform::touch {

void SelectableBehaviour::awake() { selectable = engine::Handle<Selectable>(gameObject().getComponent<Selectable>()); }

void Selectable::select() {
    if (selected_) return;
    // The flag changes before the behaviours are told, so a behaviour that calls select() again
    // returns at once and isSelected() already answers true.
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
    // Each renderer's colour is saved before it is tinted; the other order would save the tint and
    // restore that.
    saved_.clear();
    for (auto* r : gameObject().getComponentsInChildren<engine::MeshRenderer>(true)) {
        saved_.push_back({engine::Handle<engine::MeshRenderer>(r), r->color()});
        r->setColor(selectedColor);
    }
}

void RendererSelectedColor::onDeselected() {
    // Renderers destroyed while selected are skipped. Clearing the list makes a second call, such
    // as the one from onDestroy, do nothing.
    for (auto& s : saved_)
        if (auto* r = s.renderer.get()) r->setColor(s.color);
    saved_.clear();
}

Selectable* SelectByFinger::selected() const {
    engine::GameObject* g = selected_.get();
    return g ? g->getComponent<Selectable>() : nullptr;
}

engine::GameObject* SelectByFinger::targetOf(engine::GameObject& hit) const {
    if (tapTarget) return tapTarget(hit);
    Selectable* s = hit.getComponentInParent<Selectable>();
    return s ? &s->gameObject() : nullptr;
}

void SelectByFinger::select(engine::GameObject* target) {
    engine::GameObject* before = selected_.get();
    // A destroyed selection reads as null here, so select(nullptr) after it returns without an
    // event.
    if (before == target) {
        Selectable* s = target ? target->getComponent<Selectable>() : nullptr;
        if (!s || s->isSelected()) return;
        // The selection itself has not changed, so onSelectionChanged is not invoked on this path.
        s->select();
        return;
    }
    if (before)
        if (auto* s = before->getComponent<Selectable>()) s->deselect();
    // Set after the old object is deselected and before the new one is told, so its behaviours
    // already see it as the selection.
    selected_ = engine::Handle<engine::GameObject>(target);
    if (target)
        if (auto* s = target->getComponent<Selectable>()) s->select();
    onSelectionChanged.invoke(target);
}

void SelectByFinger::update() {
    for (const Finger& f : TouchInput::current()) {
        if (!f.tap) continue;
        engine::Camera* cam = engine::Camera::main(scene());
        if (!cam) continue;
        // The ray ends at the camera's far plane, so a tap cannot select what lies beyond the
        // drawn range.
        engine::GameObject* hit = engine::PointerRouter::pickThroughGround(scene(), cam->screenPointToRay(f.screenPosition),
                                                                            cam->farClipPlane);
        engine::GameObject* target = hit ? targetOf(*hit) : nullptr;
        if (!target && !deselectWithNothing) continue;
        select(target);
    }
}

}  // namespace platform::touch
