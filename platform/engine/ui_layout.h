#pragma once
// Where widgets are on the screen: one layout pass over a screen's canvases resolves every
// widget's rectangle (anchors, pivot, offsets; layout groups; content sized to its children;
// scroll offsets) and the clip rectangle it is seen through (scroll viewports, RectMasks, the
// screen), in drawing order. The renderer draws from it, the event system routes the pointer
// with it, the automation's taps aim with it, and the screens' overlap check walks it, so all of
// them agree on what is where.
//
// Drawing order: layers (top-level canvases, and nested canvases that override sorting) by
// sortingOrder, ties in hierarchy order; inside a layer depth first in child order, a parent
// before its children. Later widgets cover earlier ones.
//
// A pass records each RectTransform's screen rectangle and scale (RectTransform::screenRect), a
// ScrollRect's content and viewport sizes, and brings sliders and input fields' parts up to
// date before placing them: that is the only state it writes.
//
// Threads: frame-loop thread only. Lifetime: the pointers in a UiLayout are valid until the
// screen changes (objects are destroyed at the end of a frame); use it and drop it.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace engine {

class Scene;
class Canvas;

struct PlacedWidget {
    GameObject* object = nullptr;
    UiRect rect;            // screen pixels, origin bottom left
    UiRect clip;            // what of the screen it may draw on and take the pointer in
    float scale = 1;        // pixels per canvas unit
    int sortingOrder = 0;   // of its layer
    size_t layer = 0;       // index of its layer in drawing order
    Vec4 tint{1, 1, 1, 1};  // state colour of the control whose image this is
    bool takesPointer = false;  // an image or label that is a raycast target, or a pointer handler
    bool handlesInput = false;  // a control or other component with pointer hooks
    bool overlay = false;       // it or an ancestor in its layer is marked RectTransform::overlay
    UiRect visible() const { return rect.intersect(clip); }
};

class UiLayout {
public:
    // One pass over the active canvases of the screen at this size in pixels.
    static UiLayout compute(Scene& scene, Vec2 screenSize);

    const std::vector<PlacedWidget>& widgets() const { return widgets_; }
    Vec2 screenSize() const { return screenSize_; }
    // The placement of an object, or nullptr when it is not on a shown canvas.
    const PlacedWidget* find(const GameObject& object) const;
    // The topmost widget that takes the pointer at this screen point (seen through its clip), or
    // nullptr: the pointer goes past the widgets, to the 3D scene.
    const PlacedWidget* hit(Vec2 screenPoint) const;

private:
    friend class LayoutPass;
    Vec2 screenSize_{0, 0};
    std::vector<PlacedWidget> widgets_;
};

// The rectangle of a RectTransform inside its parent's rectangle (same units as the parent).
UiRect placeRect(const UiRect& parent, const RectTransform& rt);

// Two widgets that take input (controls, or anything with pointer hooks) whose visible
// rectangles overlap although neither holds the other and the upper one is not meant to cover
// the lower (a higher layer, or RectTransform::overlay on it or an ancestor in its layer).
struct InputOverlap {
    const GameObject* lower = nullptr;
    const GameObject* upper = nullptr;
    UiRect area;  // screen pixels
    std::string describe() const;
};
// Overlaps larger than half a pixel each way, lower widget first in drawing order.
std::vector<InputOverlap> findInputOverlaps(const UiLayout& layout);

// "Canvas/Panel/Save": an object's place in its screen, for messages.
std::string objectPath(const GameObject& object);

}  // namespace engine
