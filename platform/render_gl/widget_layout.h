#pragma once
// Where widgets are on the screen: RectTransform rectangles resolved against their parents, from
// each canvas at the screen's size. Used by the drawer (what to draw where) and by the window
// (which Button a click lands on), so both agree. Pure over the scene; frame-loop thread only.
#include <functional>
#include <optional>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace platform::render_gl {

// A screen rectangle in pixels, origin bottom left.
struct WidgetRect {
    engine::Vec2 min{0, 0};
    engine::Vec2 max{0, 0};
    engine::Vec2 size() const { return max - min; }
    bool contains(engine::Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
};

// The rectangle of a RectTransform inside its parent's rectangle: anchors pick a point or span of
// the parent, the pivot is where anchoredPosition puts the rectangle, sizeDelta adds to the span.
WidgetRect placeRect(const WidgetRect& parent, const engine::RectTransform& rt);

// Visits every active object of every active top-level canvas with its rectangle, in drawing
// order: canvases by sortingOrder (hierarchy order on ties), each canvas's subtree depth-first in
// child order (parents before children). A canvas covers the whole screen; an object without a
// RectTransform takes its parent's rectangle. Under a GridLayoutGroup the active children fill
// cells row by row from the top left; under a VerticalLayoutGroup they stack from the top, each as
// wide as the parent and as tall as its own sizeDelta. Scroll offsets are not applied.
void forEachWidget(const engine::Scene& scene, engine::Vec2 screenSize,
                   const std::function<void(engine::GameObject&, const WidgetRect&)>& visit);

// The topmost (last drawn) enabled, interactable Button whose rectangle holds the point, or nullptr.
engine::Button* buttonAt(const engine::Scene& scene, engine::Vec2 screenSize, engine::Vec2 point);

// The topmost (last drawn) widget whose rectangle holds the point and whose object has an active
// component that takes drags (onBeginDrag / onEndDrag, a drag source), or nullptr.
engine::GameObject* dragSourceAt(const engine::Scene& scene, engine::Vec2 screenSize, engine::Vec2 point);

// Where forEachWidget puts this object; nothing when it is not drawn (inactive, not under a canvas).
std::optional<WidgetRect> rectOf(const engine::Scene& scene, engine::Vec2 screenSize, const engine::GameObject& widget);

}  // namespace platform::render_gl
