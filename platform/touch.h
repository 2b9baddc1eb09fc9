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
// A press on a point that the engine's overlay takes (an editor's handles, see Overlay) is not a
// finger: no tap, drag or twist comes of it until it is lifted.
//
// Threads: frame-loop thread only. Ownership: components hold each other by weak handles.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/render_components.h"
#include "platform/engine/ui.h"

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
    bool claimed_ = false;  // the press now down went to the overlay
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

// The screen's one selection. A tapped finger selects what it hits (the nearest collider hit
// through the main camera, or what shows through a see-through ground, as the pointer router
// picks; looking up from the collider's object through its parents for a Selectable) and deselects what was selected before; a tap that hits nothing selectable only
// deselects. Other tools (an editor kit) read and set the same selection through select().
// Whenever the selection changes, the old object's Selectable (if any) is deselected, the new
// one's selected, and then onSelectionChanged tells the new selection.
class SelectByFinger final : public engine::Component {
public:
    const char* typeName() const override { return "SelectByFinger"; }
    bool deselectWithNothing = true;
    // What a tap on an object (the owner of the collider hit) selects, or nullptr for nothing.
    // Unset, the nearest object up its parents that carries a Selectable; a kit that selects more
    // (an editor's exposed objects) sets it.
    std::function<engine::GameObject*(engine::GameObject& hit)> tapTarget;
    // After every change, with the new selection (nullptr for none).
    engine::Event<engine::GameObject*> onSelectionChanged;

    void update() override;
    // The selected object, or nullptr (none, or destroyed since).
    engine::GameObject* selectedObject() const { return selected_.get(); }
    // The selected object's Selectable, when it has one.
    Selectable* selected() const;
    // Makes target the selection (nullptr: none). Choosing the selection again does nothing
    // unless its Selectable has been deselected meanwhile, which selects it again.
    void select(engine::GameObject* target);

private:
    engine::GameObject* targetOf(engine::GameObject& hit) const;
    engine::Handle<engine::GameObject> selected_;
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
