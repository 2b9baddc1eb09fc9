#pragma once
// Touch manipulation: fingers, selection by tapping, a tint while selected, drag to move and
// twist to turn.
//
// A screen that uses it holds one TouchInput (on the object "TouchInput"), which turns the
// engine's pointer input into fingers once per frame, and one SelectByFinger (on the object
// "Tap To Select"), which selects what a tap hits. Each manipulable object carries, in this
// order: Selectable, RendererSelectedColor, DragTranslate, TwistRotate. The order matters: the
// behaviours bind to the Selectable already on their object when they wake. A DragTranslate or
// TwistRotate that woke without a Selectable acts on its object whenever a finger moves; one that
// found its Selectable acts only while that Selectable is selected.
//
// Fingers with a mouse (desktop and headless automation):
//   - the left mouse button is the first finger: press and release within kTapSeconds without
//     moving more than kTapPixels is a tap (selects what is under it, or deselects on a miss);
//     holding it and moving drags the selected object;
//   - holding Left Control while the left button is down adds a second finger at the point
//     mirrored through the screen's centre, so moving the pointer around the centre twists
//     (and the two fingers' movements cancel out for dragging).
//
// Threads: frame-loop thread only. Ownership: components hold each other by weak handles.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/render_components.h"

namespace platform::touch {

struct Finger {
    int index = 0;
    engine::Vec2 screenPosition{0, 0};
    engine::Vec2 lastScreenPosition{0, 0};   // where it was the frame before (= position when new)
    engine::Vec2 startScreenPosition{0, 0};  // where it went down
    double age = 0;                          // unscaled seconds since it went down
    bool down = false;                       // went down this frame
    bool up = false;                         // lifted this frame (its last frame in the list)
    bool tap = false;                        // lifted this frame as a tap
    engine::Vec2 screenDelta() const { return screenPosition - lastScreenPosition; }
};

// Turns the engine's pointer into fingers. `_instance` names the touch input of the screen
// created last (empty once that screen is gone).
class TouchInput final : public engine::Component {
public:
    const char* typeName() const override { return "TouchInput"; }
    static constexpr double kTapSeconds = 0.3;
    static constexpr float kTapPixels = 20.0f;
    static inline engine::Handle<TouchInput> _instance;

    engine::Key twistKey = engine::Key::LeftControl;

    void awake() override { _instance = engine::Handle<TouchInput>(this); }
    void update() override { refresh(); }
    // This frame's fingers (computed once per frame, whichever component asks first).
    const std::vector<Finger>& fingers();

    // The fingers of the current touch input, or none when the screen has no TouchInput.
    static std::vector<Finger> current();

private:
    void refresh();
    std::vector<Finger> fingers_;
    uint64_t frame_ = ~uint64_t{0};
    bool wasHeld_ = false;
    engine::Vec2 start_{0, 0};
    engine::Vec2 last_{0, 0};
    double downAt_ = 0;
    bool twistWasOn_ = false;
};

class Selectable;

// Something a Selectable tells when it is selected or deselected. Binds, when it wakes, to the
// Selectable already on its object; without one it is never told.
class SelectableBehaviour : public engine::Component {
public:
    engine::Handle<Selectable> selectable;
    void awake() override;
    virtual void onSelected() {}
    virtual void onDeselected() {}

protected:
    SelectableBehaviour() = default;
    SelectableBehaviour(const SelectableBehaviour&) = default;
};

// Selectable by a finger tap.
class Selectable final : public engine::Component {
public:
    const char* typeName() const override { return "Selectable"; }
    bool isSelected() const { return selected_; }
    // Both do nothing when already in that state; they tell the bound behaviours.
    void select();
    void deselect();
    void onDisable() override { deselect(); }

private:
    bool selected_ = false;
};

// Tints every mesh renderer of its object (and its children) while selected, and puts the
// colours back on deselection.
class RendererSelectedColor final : public SelectableBehaviour {
public:
    const char* typeName() const override { return "RendererSelectedColor"; }
    engine::Vec4 selectedColor{0, 1, 0, 1};
    void onSelected() override;
    void onDeselected() override;
    // Removed while its object is selected: the colours it changed come back.
    void onDestroy() override { onDeselected(); }

private:
    struct Saved {
        engine::Handle<engine::MeshRenderer> renderer;
        engine::Vec4 color;
    };
    std::vector<Saved> saved_;
};

// Selects the Selectable under a tapped finger (the nearest collider hit through the main camera,
// looking up from the collider's object through its parents) and deselects the one it selected
// before; a tap that hits no Selectable only deselects.
class SelectByFinger final : public engine::Component {
public:
    const char* typeName() const override { return "SelectByFinger"; }
    bool deselectWithNothing = true;
    void update() override;
    Selectable* selected() const { return selected_.get(); }

private:
    engine::Handle<Selectable> selected_;
};

// Moves its object with the fingers' average movement on the screen, at its depth from the main
// camera.
class DragTranslate final : public engine::Component {
public:
    const char* typeName() const override { return "DragTranslate"; }
    engine::Handle<Selectable> requiredSelectable;  // found on the object when it wakes
    void awake() override;
    void update() override;
};

// Turns its object about the main camera's forward by the angle two fingers twist on the screen
// (counter-clockwise on the screen turns it counter-clockwise as the camera sees it).
class TwistRotate final : public engine::Component {
public:
    const char* typeName() const override { return "TwistRotate"; }
    engine::Handle<Selectable> requiredSelectable;  // found on the object when it wakes
    void awake() override;
    void update() override;
};

// The signed angle in degrees (counter-clockwise positive) that the line between the first two
// fingers turned since the last frame; 0 with fewer than two fingers.
float twistDegrees(const std::vector<Finger>& fingers);

}  // namespace platform::touch
