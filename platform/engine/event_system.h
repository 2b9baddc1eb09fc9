#pragma once
// Where pointer and keyboard input goes, in one place for the window, the automation script and
// tests. A press lands on the topmost widget that takes the pointer there (seen through its
// clip, on the layout of this moment); only a press that hits no widget goes to the 3D side
// (PointerRouter: the object under it by ray cast), so a widget shields what is behind it.
//
// On a widget, events bubble from the hit widget up to the nearest object with a component that
// handles each kind (component pointer hooks):
//   - down goes to the nearest down handler, click (on release over the same click handler) to
//     the nearest click handler: a Button presses, an InputField takes the focus, a Dropdown opens;
//   - moves go to the nearest drag handler (onPointerDrag, or a drag source's onBeginDrag /
//     onEndDrag): at once when that is the object that took the down (a Slider, a template panel
//     entry), else once the pointer has moved kDragThreshold pixels (a ScrollRect holding the
//     button that was pressed): the press then ends without a click. A drag source inside a
//     scroll view that can scroll (its content does not fit) waits for kDragThreshold pixels
//     too: a movement mostly along the view's axis scrolls the view, any other drags the source
//     (a sideways template panel scrolls sideways and lets templates be pulled up). The drag
//     handler gets
//     BeginDrag before its first Drag and EndDrag at the release (before Up), wherever the
//     pointer has gone meanwhile (over the 3D view, say);
//   - the wheel scrolls the nearest ScrollRect under the pointer; off widgets it is Input's.
// Presses of other mouse buttons on a widget go nowhere. A press on a widget never shows in
// Input's mouse buttons, so touch selection and dragging never see a click on the UI.
//
// The keyboard: while an InputField has the focus, typed text goes into it at its caret, Backspace
// and Delete delete before and after the caret, the arrows, Home and End move it, Return submits
// it (onEndEdit) and leaves, Escape leaves without submitting; those keys and
// every other key but the modifiers are kept from Input (keyDown returns true), so shortcuts do
// not fire while typing. A press anywhere else submits and leaves too.
//
// Threads: frame-loop thread, between frames (like every feed of Input). Ownership: the Engine
// owns its event system; everything held here is a weak handle.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/pointer_router.h"
#include "platform/engine/result.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_layout.h"

namespace engine {

class Engine;

class EventSystem {
public:
    static constexpr float kDragThreshold = 10.0f;  // pixels

    explicit EventSystem(Engine& engine);
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // The pointer, in screen pixels with the origin at the bottom left.
    void pointerDown(Vec2 screen, int button = 0);
    void pointerMove(Vec2 screen);
    void pointerUp(Vec2 screen, int button = 0);
    // A wheel turn in notches (positive y: away from the user; positive x: right).
    void wheel(Vec2 screen, Vec2 notches);
    // Text typed (UTF-8) for the focused field; nothing without one.
    void textInput(std::string_view utf8);
    // True when the focused field took the key (the caller then keeps it from Input).
    bool keyDown(Key key);

    InputField* focusedField() const { return focus_.get(); }
    // Gives the field the focus (nullptr: none); a field that had it ends its edit (onEndEdit).
    void setFocus(InputField* field);
    enum class EndEdit { Submit, Leave };
    // The focused field, if any, loses the focus; Submit runs its onEndEdit first.
    void endEditing(EndEdit how);

    // A pop-up layer (a drop-down's list): a press outside it runs dismiss and goes no further.
    // One at a time; opening another dismisses the first.
    void openPopup(GameObject& popup, std::function<void()> dismiss);
    void closePopup(const GameObject& popup);

    // The widget layout of the active screen now, at the renderer's size.
    UiLayout layout() const;
    // The topmost widget taking the pointer at the point, or nullptr (the pointer would go to
    // the 3D side).
    GameObject* widgetAt(Vec2 screen) const;
    // Whether the press in progress (if any) began on a widget.
    bool pressIsOnWidget() const { return pressButton_ >= 0 && pressOnWidget_; }

    // Where a tap on the object lands: the centre of its visible rectangle for a widget on a
    // shown canvas, or the screen projection of its bounds' centre for a 3D object. Fails, saying
    // why, when the tap there would not reach it: hidden, clipped away, outside the screen,
    // covered, or not taking the pointer.
    Result<Vec2> tapPoint(GameObject& target);
    // A press and release at tapPoint, through the same routing as a mouse click.
    Result<void> tap(GameObject& target);

    // The 3D side of the routing.
    PointerRouter& world() { return world_; }

private:
    void send(const Handle<GameObject>& target, const PointerEvent& e, PointerKind kind);
    void setHovered(UiControl* control);
    void setPressedControl(UiControl* control);
    void endPress();

    Engine& engine_;
    PointerRouter world_;
    Handle<InputField> focus_;
    Handle<GameObject> popup_;
    std::function<void()> dismiss_;
    Handle<UiControl> hovered_;
    Handle<UiControl> pressedControl_;
    // The press in progress: which button (-1: none), and on a widget, its handlers.
    int pressButton_ = -1;
    bool pressOnWidget_ = false;
    Handle<GameObject> downTarget_;
    Handle<GameObject> clickTarget_;
    Handle<GameObject> dragTarget_;
    // Until the press has moved far enough to decide: the scroll view around the drag source.
    Handle<ScrollRect> sourceInScroll_;
    bool dragging_ = false;
    bool eligibleForClick_ = false;
    Vec2 pressAt_{0, 0};
    Vec2 last_{0, 0};
};

}  // namespace engine
