/*
 * A press records the grab in screenPoint and offset, drag events rebuild the position from those
 * two, and update() does the turning. The press must come first, since the drag handler reads both
 * without checking isClicking.
 */
#include "editor/components/in_drag_object.h"

#include "platform/engine/render_components.h"

void InDragObject::onPointerDown(const engine::PointerEvent& e) {
    engine::Camera* cam = engine::Camera::main(scene());
    if (!cam) return;
    screenPoint = cam->worldToScreenPoint(transform().position());
    offset = transform().position() - cam->screenToWorldPoint({e.position.x, e.position.y, screenPoint.z});
    isClicking = true;
}

void InDragObject::onPointerDrag(const engine::PointerEvent& e) {
    // The grab is not renewed while turning, so the first drag event after Shift is released moves
    // the object to wherever the pointer has gone meanwhile.
    if (input().getKey(engine::Key::LeftShift)) return;
    engine::Camera* cam = engine::Camera::main(scene());
    if (!cam) return;
    transform().setPosition(cam->screenToWorldPoint({e.position.x, e.position.y, screenPoint.z}) + offset);
}

void InDragObject::onPointerUp(const engine::PointerEvent&) { isClicking = false; }

void InDragObject::update() {
    if (!isClicking || !input().getKey(engine::Key::LeftShift)) return;
    const float mx = input().getAxis("Mouse X");
    const float my = input().getAxis("Mouse Y");
    transform().rotate({0.0f, -kTurnDegreesPerUnit * mx, kTurnDegreesPerUnit * my}, true);
}
