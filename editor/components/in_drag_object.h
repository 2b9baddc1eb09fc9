#pragma once
// Pointer drag for a mouse and keyboard: pressing the object grabs it, dragging moves it in the
// plane parallel to the screen at its initial depth (keeping the grab point under the pointer);
// while the left Shift key is held the pressed object turns instead, by (0, -10 × mx, 10 × my)
// degrees about the world axes per frame, mx and my being the frame's "Mouse X"/"Mouse Y" axes.
// Uses the screen's main camera; without one it does nothing. Frame-loop thread only.
#include "platform/engine.h"

class InDragObject : public engine::Component {
public:
    const char* typeName() const override { return "InDragObject"; }
    static constexpr float kTurnDegreesPerUnit = 10.0f;

    engine::Vec3 screenPoint{0, 0, 0};  // the object's screen position at the press; z its depth
    engine::Vec3 offset{0, 0, 0};       // object position minus the world point under the pointer
    bool isClicking = false;

    void onPointerDown(const engine::PointerEvent& e) override;
    void onPointerDrag(const engine::PointerEvent& e) override;
    void onPointerUp(const engine::PointerEvent& e) override;
    void update() override;
};
