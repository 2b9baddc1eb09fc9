/*
 * Computes where each active widget under an enabled canvas lies on the screen, and answers hit
 * tests and rectangle lookups from that. A single walk, forEachWidget, gathers the outermost
 * enabled canvases, orders them and hands every widget with its rectangle to a callback, parents
 * before children. A child's rectangle comes from its parent's, either through a layout group on
 * the parent or through its own anchors. The queries keep no state between calls: each repeats the
 * walk and keeps the last match, which is the one visited latest. Y grows upwards throughout.
 */
#include "platform/render_gl/widget_layout.h"

#include <algorithm>
#include <vector>

#include "platform/render_gl.h"

namespace platform::render_gl {

using engine::GameObject;
using engine::Vec2;

// Anchors are fractions of the parent, and sizeDelta is added to the span between them. With a
// parent 200 wide, anchors 0 and 1, sizeDelta -20, pivot 0.5 and no offset, the width is 180 and
// the pivot point 100, so the child runs from 10 to 190.
WidgetRect placeRect(const WidgetRect& parent, const engine::RectTransform& rt) {
    const Vec2 span = parent.size();
    const Vec2 anchorMin = parent.min + rt.anchorMin * span;
    const Vec2 anchorMax = parent.min + rt.anchorMax * span;
    const Vec2 size = (anchorMax - anchorMin) + rt.sizeDelta;
    const Vec2 pivotPoint = anchorMin + rt.pivot * (anchorMax - anchorMin) + rt.anchoredPosition;
    WidgetRect r;
    r.min = pivotPoint - rt.pivot * size;
    r.max = r.min + size;
    return r;
}

namespace {

void visitChildren(GameObject& parent, const WidgetRect& parentRect,
                   const std::function<void(GameObject&, const WidgetRect&)>& visit);

// A layout group on the parent places its active children itself, from the top left.
WidgetRect childRect(const GameObject& parent, const WidgetRect& parentRect, size_t slot, const GameObject& child) {
    if (auto* grid = parent.getComponent<engine::GridLayoutGroup>(); grid && grid->enabled()) {
        const Vec2 step = grid->cellSize + grid->spacing;
        int columns = grid->constraintCount;
        // The last column needs no gap after it, hence the one spacing added to the width: 320
        // wide with cells of 100 and spacing 10 gives 330 / 110 = 3 columns. At least one column
        // remains, or the modulo below would divide by zero.
        if (columns <= 0)
            columns = step.x > 0 ? std::max(1, static_cast<int>((parentRect.size().x + grid->spacing.x) / step.x)) : 1;
        const auto col = static_cast<float>(slot % static_cast<size_t>(columns));
        const auto row = static_cast<float>(slot / static_cast<size_t>(columns));
        WidgetRect r;
        r.min = Vec2(parentRect.min.x + col * step.x, parentRect.max.y - row * step.y - grid->cellSize.y);
        r.max = r.min + grid->cellSize;
        return r;
    }
    auto* rt = child.getComponent<engine::RectTransform>();
    if (auto* column = parent.getComponent<engine::VerticalLayoutGroup>(); column && column->enabled()) {
        // Children span the parent's width and keep their own heights.
        float top = parentRect.max.y;
        size_t i = 0;
        // Heights may differ, so the top is found by summing the active siblings before this one.
        // With the parent's top at 100, heights 30 and 20 and spacing 5, slot 1 spans 45 to 65.
        for (GameObject* sibling : parent.children()) {
            if (!sibling->activeSelf()) continue;
            auto* srt = sibling->getComponent<engine::RectTransform>();
            const float h = srt ? srt->sizeDelta.y : 0;
            if (i == slot) return WidgetRect{Vec2(parentRect.min.x, top - h), Vec2(parentRect.max.x, top)};
            top -= h + column->spacing;
            ++i;
        }
    }
    return rt ? placeRect(parentRect, *rt) : parentRect;
}

void visitChildren(GameObject& parent, const WidgetRect& parentRect,
                   const std::function<void(GameObject&, const WidgetRect&)>& visit) {
    // Counts active children only, so hidden ones leave no hole; childRect's column loop must skip
    // the same ones.
    size_t slot = 0;
    for (GameObject* child : parent.children()) {
        if (!child->activeSelf()) continue;
        const WidgetRect rect = childRect(parent, parentRect, slot++, *child);
        visit(*child, rect);
        visitChildren(*child, rect, visit);
    }
}

void collectCanvases(GameObject& g, std::vector<engine::Canvas*>& out) {
    if (!g.activeSelf()) return;
    // A disabled canvas doesn't end the search: enabled canvases below it are still collected.
    if (auto* c = g.getComponent<engine::Canvas>(); c && c->enabled()) {
        out.push_back(c);
        return;  // nested canvases are drawn as part of this one
    }
    for (GameObject* child : g.children()) collectCanvases(*child, out);
}

}  // namespace

void forEachWidget(const engine::Scene& scene, Vec2 screenSize,
                   const std::function<void(GameObject&, const WidgetRect&)>& visit) {
    std::vector<engine::Canvas*> canvases;
    for (GameObject* root : scene.rootObjects()) collectCanvases(*root, canvases);
    // Stable, so canvases of equal sortingOrder stay in hierarchy order.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const engine::Canvas* a, const engine::Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    const WidgetRect screen{Vec2(0, 0), screenSize};
    for (engine::Canvas* canvas : canvases) {
        GameObject& g = canvas->gameObject();
        visit(g, screen);
        visitChildren(g, screen, visit);
    }
}

engine::Button* buttonAt(const engine::Scene& scene, Vec2 screenSize, Vec2 point) {
    engine::Button* hit = nullptr;
    forEachWidget(scene, screenSize, [&](GameObject& g, const WidgetRect& rect) {
        auto* b = g.getComponent<engine::Button>();
        // Later visits overwrite earlier ones, so the last matching button wins.
        if (b && b->enabled() && b->interactable && rect.contains(point)) hit = b;
    });
    return hit;
}

GameObject* dragSourceAt(const engine::Scene& scene, Vec2 screenSize, Vec2 point) {
    GameObject* hit = nullptr;
    forEachWidget(scene, screenSize, [&](GameObject& g, const WidgetRect& rect) {
        if (!rect.contains(point)) return;
        for (size_t i = 0; i < g.componentCount(); ++i) {
            const engine::Component& c = g.componentAt(i);
            if ((c.hookMask() & engine::kHookDrag) && c.isActiveAndEnabled()) {
                hit = &g;
                // Leaves only this callback; the walk goes on and a later widget may replace the
                // hit.
                return;
            }
        }
    });
    return hit;
}

// Empty when the walk doesn't reach the widget, as when it or an ancestor is inactive.
std::optional<WidgetRect> rectOf(const engine::Scene& scene, Vec2 screenSize, const GameObject& widget) {
    std::optional<WidgetRect> found;
    forEachWidget(scene, screenSize, [&](GameObject& g, const WidgetRect& rect) {
        if (&g == &widget) found = rect;
    });
    return found;
}

}  // namespace platform::render_gl

namespace platform::render_gl {

std::optional<engine::Vec4> widgetRect(const engine::Scene& scene, engine::Vec2 screenSize,
                                       const engine::GameObject& widget) {
    const auto r = rectOf(scene, screenSize, widget);
    if (!r) return std::nullopt;
    // Packed as the minimum corner, then width and height.
    return engine::Vec4(r->min.x, r->min.y, r->size().x, r->size().y);
}

}  // namespace platform::render_gl
