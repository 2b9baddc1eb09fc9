/*
 * Turns a scene's canvases into one flat list of placed widgets in drawing order, and searches
 * that list for an object, for the widget under a point, or for overlapping inputs. Each compute
 * call runs a fresh pass that walks every canvas from parent to child, working in canvas units
 * with y upward and storing widget rectangles multiplied by the canvas scale. A child's rectangle
 * comes from its parent's layout group or, failing that, from its own anchors and fitter, and a
 * scroll rect may then shift it. Parents must be placed first, because clips, layer indexes and
 * viewport rectangles recorded on the way down are used further below. The pass also writes
 * results back to the RectTransforms and ScrollRects it meets.
 */
#include "platform/engine/ui_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine/scene.h"

namespace engine {

// Anchors are fractions of the parent, and sizeDelta is added to the span between them. With a
// parent 100 wide, anchors 0 and 1, sizeDelta -20 and pivot 0.5, the size is 80, the pivot point
// lands at 50 and the widget covers 10 to 90.
UiRect placeRect(const UiRect& parent, const RectTransform& rt) {
    const Vec2 span = parent.size();
    const Vec2 anchorMin = parent.min + rt.anchorMin * span;
    const Vec2 anchorMax = parent.min + rt.anchorMax * span;
    const Vec2 size = (anchorMax - anchorMin) + rt.sizeDelta;
    const Vec2 pivotPoint = anchorMin + rt.pivot * (anchorMax - anchorMin) + rt.anchoredPosition;
    UiRect r;
    r.min = pivotPoint - rt.pivot * size;
    r.max = r.min + size;
    return r;
}

namespace {

// Takes getComponent results directly, so a missing component and a disabled one are treated
// alike.
bool enabledOn(const Component* c) { return c && c->enabled(); }

// The active children that a layout group on their parent places.
std::vector<GameObject*> layoutChildren(const GameObject& parent) {
    std::vector<GameObject*> out;
    for (GameObject* c : parent.children()) {
        if (!c->activeSelf() || !c->getComponent<RectTransform>()) continue;
        // A disabled LayoutElement is ignored altogether, so its ignoreLayout flag then has no
        // effect and the child stays in the group.
        if (auto* le = c->getComponent<LayoutElement>(); enabledOn(le) && le->ignoreLayout) continue;
        out.push_back(c);
    }
    return out;
}

// At least one column unless constraintCount sets the number, so callers can divide by the result.
int gridColumns(const GridLayoutGroup& grid, float innerWidth) {
    if (grid.constraintCount > 0) return grid.constraintCount;
    const float step = grid.cellSize.x + grid.spacing.x;
    if (step <= 0) return 1;
    // n columns need only n - 1 gaps, hence the extra spacing: with width 320, cells of 100 and
    // spacing 10, 330 / 110 gives 3 where 320 / 110 would give 2. The small addend keeps a
    // quotient that rounding left just under a whole number from losing a column.
    return std::max(1, static_cast<int>(std::floor((innerWidth + grid.spacing.x) / step + 1e-4f)));
}

// What a widget would like to measure along an axis (0 x, 1 y), in canvas units. ownSize is its
// current size, which a grid with a flexible column count needs to know its rows.
float preferredSize(const GameObject& g, int axis, Vec2 ownSize) {
    if (auto* le = g.getComponent<LayoutElement>(); enabledOn(le)) {
        const float p = axis == 0 ? le->preferredWidth : le->preferredHeight;
        // A negative preferred size means unset: the measurement falls through to the group, the
        // grid or the widget's own sizeDelta.
        if (p >= 0) return p;
    }
    if (auto* group = g.getComponent<HorizontalOrVerticalLayoutGroup>(); enabledOn(group)) {
        const bool horizontal = dynamic_cast<const HorizontalLayoutGroup*>(group) != nullptr;
        const int main = horizontal ? 0 : 1;
        const auto children = layoutChildren(g);
        const RectOffset& p = group->padding;
        const float pad = axis == 0 ? p.left + p.right : p.top + p.bottom;
        float total = 0;
        for (const GameObject* c : children) {
            // Children are not placed yet while measuring, so sizeDelta stands in for their
            // current size in the recursive call.
            const Vec2 cs = c->getComponent<RectTransform>()->sizeDelta;
            const float s = preferredSize(*c, axis, cs);
            // Sizes add up along the group's direction and the largest one counts across it. Three
            // children 56 tall with spacing 8 and no padding make a column 184 tall, as wide as
            // its widest child.
            total = axis == main ? total + s : std::max(total, s);
        }
        if (axis == main && children.size() > 1) total += group->spacing * static_cast<float>(children.size() - 1);
        return pad + total;
    }
    if (auto* grid = g.getComponent<GridLayoutGroup>(); enabledOn(grid)) {
        const auto n = static_cast<int>(layoutChildren(g).size());
        const RectOffset& p = grid->padding;
        // An empty grid measures just its padding; going on would count a negative gap.
        if (n == 0) return axis == 0 ? p.left + p.right : p.top + p.bottom;
        const int cols = gridColumns(*grid, ownSize.x - p.left - p.right);
        if (axis == 0) {
            const int c = std::min(cols, n);
            return p.left + p.right + static_cast<float>(c) * grid->cellSize.x + static_cast<float>(c - 1) * grid->spacing.x;
        }
        // Division rounded up, so a part-filled last row counts in full: 7 children in 3 columns
        // give (7 + 2) / 3 = 3 rows.
        const int rows = (n + cols - 1) / cols;
        return p.top + p.bottom + static_cast<float>(rows) * grid->cellSize.y +
               static_cast<float>(rows - 1) * grid->spacing.y;
    }
    // sizeDelta is negative for a widget stretched with margins, and a negative length would
    // shrink the group's total.
    if (auto* rt = g.getComponent<RectTransform>()) return std::max(0.0f, rt->sizeDelta[axis]);
    return 0;
}

// The y axis points up, so bottom padding raises min and top padding lowers max.
UiRect inset(const UiRect& r, const RectOffset& p) {
    return UiRect{Vec2(r.min.x + p.left, r.min.y + p.bottom), Vec2(r.max.x - p.right, r.max.y - p.top)};
}

// Rectangles a row or column gives its layout children, in their order.
std::vector<UiRect> placeLine(const HorizontalOrVerticalLayoutGroup& group, bool horizontal, const UiRect& parent,
                              const std::vector<GameObject*>& children) {
    std::vector<UiRect> out;
    if (children.empty()) return out;
    const UiRect inner = inset(parent, group.padding);
    const int main = horizontal ? 0 : 1;
    const int cross = 1 - main;
    const bool expandMain = horizontal ? group.childForceExpandWidth : group.childForceExpandHeight;
    const bool expandCross = horizontal ? group.childForceExpandHeight : group.childForceExpandWidth;
    const auto n = static_cast<float>(children.size());
    std::vector<Vec2> pref;
    // Starts with the gaps between children; the loop adds their preferred lengths.
    float total = group.spacing * (n - 1);
    for (const GameObject* c : children) {
        const Vec2 own = c->getComponent<RectTransform>()->sizeDelta;
        pref.emplace_back(preferredSize(*c, 0, own), preferredSize(*c, 1, own));
        total += pref.back()[main];
    }
    const float innerMain = inner.size()[main];
    const float extra = innerMain - total;
    // Spare length is split evenly: 400 available and 340 needed by three children gives each 20
    // more. When the children don't fit, the share is 0 and they keep their preferred lengths,
    // running past the far edge.
    const float share = expandMain && extra > 0 ? extra / n : 0;
    // Where the block starts along the main axis, by the alignment (rows from the left, columns
    // from the top).
    const float alignMain = horizontal ? anchorX(group.childAlignment) : 1 - anchorY(group.childAlignment);
    // Once the spare length has been shared out there is none left to align with. Overflow counts
    // as zero, so an overfull row still starts at its left edge and a column at its top.
    const float shift = share > 0 ? 0 : std::max(0.0f, extra) * alignMain;
    const float alignCross = horizontal ? anchorY(group.childAlignment) : anchorX(group.childAlignment);
    float pen = shift;
    for (size_t i = 0; i < children.size(); ++i) {
        const float len = pref[i][main] + share;
        const float crossSize = expandCross ? inner.size()[cross] : pref[i][cross];
        const float crossAt = inner.min[cross] + (inner.size()[cross] - crossSize) * alignCross;
        UiRect r;
        if (horizontal) {
            r.min = Vec2(inner.min.x + pen, crossAt);
            r.max = Vec2(r.min.x + len, crossAt + crossSize);
        } else {
            // pen is the distance from the top edge, so a column is built downward from max.y and
            // each child hangs from its upper edge.
            r.max = Vec2(crossAt + crossSize, inner.max.y - pen);
            r.min = Vec2(crossAt, r.max.y - len);
        }
        out.push_back(r);
        pen += len + group.spacing;
    }
    return out;
}

std::vector<UiRect> placeGrid(const GridLayoutGroup& grid, const UiRect& parent, size_t count) {
    std::vector<UiRect> out;
    if (count == 0) return out;
    const UiRect inner = inset(parent, grid.padding);
    const int cols = gridColumns(grid, inner.size().x);
    const int n = static_cast<int>(count);
    // A grid with fewer children than columns is aligned by the columns it fills, not by the empty
    // ones.
    const int usedCols = std::min(cols, n);
    const int rows = (n + cols - 1) / cols;
    const Vec2 step = grid.cellSize + grid.spacing;
    // Each step includes a gap, so the one after the last column is taken off again; the same goes
    // for rows below.
    const float blockW = static_cast<float>(usedCols) * step.x - grid.spacing.x;
    const float blockH = static_cast<float>(rows) * step.y - grid.spacing.y;
    const float left = inner.min.x + (inner.size().x - blockW) * anchorX(grid.childAlignment);
    const float top = inner.max.y - (inner.size().y - blockH) * (1 - anchorY(grid.childAlignment));
    for (int i = 0; i < n; ++i) {
        // Cells fill row by row from the top left. With 3 columns, child 4 gets column 1 and row
        // 1: one step right and one step down.
        const auto col = static_cast<float>(i % cols);
        const auto row = static_cast<float>(i / cols);
        UiRect r;
        r.min = Vec2(left + col * step.x, top - row * step.y - grid.cellSize.y);
        r.max = r.min + grid.cellSize;
        out.push_back(r);
    }
    return out;
}

// A widget sized to its preferred size on the fitted axes, its pivot point kept.
UiRect fitToContent(const GameObject& g, const ContentSizeFitter& fitter, const UiRect& rect) {
    const auto* rt = g.getComponent<RectTransform>();
    const Vec2 pivot = rt ? rt->pivot : Vec2(0.5f);
    UiRect r = rect;
    const ContentSizeFitter::FitMode modes[2] = {fitter.horizontalFit, fitter.verticalFit};
    for (int axis = 0; axis < 2; ++axis) {
        if (modes[axis] != ContentSizeFitter::FitMode::PreferredSize) continue;
        // Both axes measure from the incoming rectangle, so fitting the width does not alter the
        // width a flexible grid uses to count its rows.
        const float size = preferredSize(g, axis, rect.size());
        // The pivot decides which way the widget grows. With pivot y 1, a rectangle of height 0 at
        // y 500 and a preferred height of 184 ends up from 316 to 500: the top stays and the
        // bottom moves down.
        const float at = rect.min[axis] + pivot[axis] * rect.size()[axis];
        r.min[axis] = at - pivot[axis] * size;
        r.max[axis] = r.min[axis] + size;
    }
    return r;
}

// One enabled component with the pointer hook is enough; disabled ones don't count.
bool handlesPointer(const GameObject& g) {
    for (size_t i = 0; i < g.componentCount(); ++i) {
        const Component& c = g.componentAt(i);
        if ((c.hookMask() & kHookPointer) && c.enabled()) return true;
    }
    return false;
}

}  // namespace

// Holds the state of a single walk. The members gather up as widgets are visited and are never
// cleared, so an instance serves one run.
class LayoutPass {
public:
    explicit LayoutPass(Vec2 screen) : screen_(screen) {}

    UiLayout run(Scene& scene) {
        std::vector<Canvas*> canvases;
        for (GameObject* root : scene.rootObjects()) collectCanvases(*root, canvases);
        for (Canvas* canvas : canvases) {
            GameObject& g = canvas->gameObject();
            auto* scaler = g.getComponent<CanvasScaler>();
            const float scale = enabledOn(scaler) ? scaler->scaleFor(screen_) : 1.0f;
            // The screen measured in canvas units: 1152 pixels at scale 2 are 576 units. It serves
            // both as the canvas's rectangle and as the first clip.
            const UiRect units{Vec2(0, 0), screen_ / scale};
            const size_t layer = newLayer(canvas->sortingOrder);
            visit(g, units, units, Ctx{scale, layer, false});
        }
        // Layers in drawing order; each layer's widgets keep hierarchy order.
        std::vector<size_t> order(layers_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Stable, so layers with equal sorting orders stay in the order the walk created them, and
        // later ones are drawn on top.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return layers_[a].sortingOrder < layers_[b].sortingOrder; });
        UiLayout out;
        out.screenSize_ = screen_;
        // Only the objects of tinted images are looked for among the widgets.
        std::unordered_map<const GameObject*, size_t> index;
        // SIZE_MAX marks an image whose widget has not been met. It stays that way if the walk
        // never reached the object, and the tint is then dropped.
        for (const auto& tinted : tints_) index.emplace(&tinted.first->gameObject(), SIZE_MAX);
        size_t total = 0;
        for (const Layer& layer : layers_) total += layer.widgets.size();
        out.widgets_.reserve(total);
        for (size_t rank = 0; rank < order.size(); ++rank)
            for (PlacedWidget& w : layers_[order[rank]].widgets) {
                // The layer's creation index gives way to its rank in drawing order.
                w.layer = rank;
                if (!index.empty())
                    if (auto it = index.find(w.object); it != index.end()) it->second = out.widgets_.size();
                out.widgets_.push_back(w);
            }
        // Tints wait until now because final positions are known only after the layers are sorted.
        // If several controls tint one image, the last one visited wins.
        for (const auto& [image, tint] : tints_)
            if (const size_t at = index.at(&image->gameObject()); at != SIZE_MAX) out.widgets_[at].tint = tint;
        return out;
    }

private:
    // Passed by value, so what a widget changes reaches its descendants but not its siblings.
    struct Ctx {
        float scale;
        size_t layer;
        bool overlay;
    };
    struct Layer {
        int sortingOrder;
        std::vector<PlacedWidget> widgets;
    };

    // Returns an index, not a reference, since nested canvases add layers during the walk and may
    // move the vector's storage.
    size_t newLayer(int sortingOrder) {
        layers_.push_back(Layer{sortingOrder, {}});
        return layers_.size() - 1;
    }

    // An inactive object hides its whole subtree, while a disabled canvas is searched through for
    // enabled ones below it. Objects under no enabled canvas get no widget.
    static void collectCanvases(GameObject& g, std::vector<Canvas*>& out) {
        if (!g.activeSelf()) return;
        if (auto* c = g.getComponent<Canvas>(); enabledOn(c)) {
            out.push_back(c);
            return;  // canvases inside are part of this one, or layers found while walking it
        }
        for (GameObject* child : g.children()) collectCanvases(*child, out);
    }

    // rect and clip are in canvas units. The widget is appended before its children are visited,
    // so within a layer children are drawn over their parent and later siblings over earlier ones.
    void visit(GameObject& g, const UiRect& rect, const UiRect& clip, Ctx ctx) {
        auto* rt = g.getComponent<RectTransform>();
        if (rt && rt->overlay) ctx.overlay = true;
        // Parts that follow a control's value are brought up to date before they are placed.
        if (auto* slider = g.getComponent<Slider>()) slider->updateVisuals();
        if (auto* field = g.getComponent<InputField>()) field->refresh();

        PlacedWidget w;
        w.object = &g;
        w.rect = rect.scaled(ctx.scale);
        w.clip = clip.scaled(ctx.scale);
        w.scale = ctx.scale;
        w.sortingOrder = layers_[ctx.layer].sortingOrder;
        w.overlay = ctx.overlay;
        w.handlesInput = handlesPointer(g);
        auto* image = g.getComponent<UiImage>();
        auto* text = g.getComponent<Text>();
        w.takesPointer = w.handlesInput || (enabledOn(image) && image->raycastTarget) ||
                         (enabledOn(text) && text->raycastTarget);
        layers_[ctx.layer].widgets.push_back(w);
        if (rt) {
            // Other code reads the placement from here between passes; a drop-down, for one, uses
            // it to choose whether to open upward.
            rt->screenRect_ = w.rect;
            rt->canvasScale_ = ctx.scale;
        }
        for (UiControl* control : g.getComponents<UiControl>())
            if (UiImage* target = control->graphic(); target && control->enabled())
                tints_.emplace_back(target, control->stateColor());

        // A scroll rect's viewport (itself unless set) clips what is inside, as a RectMask does.
        // The viewport is the scroll rect's object or lies inside it, so it is known as one here.
        auto* scroll = g.getComponent<ScrollRect>();
        if (enabledOn(scroll)) {
            // Registered before the children are walked, so that the content is recognised when
            // its turn comes.
            if (GameObject* content = scroll->content.get()) scrolls_[content] = scroll;
            GameObject* vp = scroll->viewport.get();
            viewports_.insert(vp ? vp : &g);
        }
        const bool viewport = viewports_.count(&g) > 0;
        if (viewport) rects_[&g] = rect;  // where its contents scroll (see scrolled)
        UiRect childClip = clip;
        // Intersecting means a nested mask can narrow the visible area but not widen it.
        if (viewport || enabledOn(g.getComponent<RectMask>())) childClip = clip.intersect(rect);

        std::vector<GameObject*> grouped;
        std::vector<UiRect> groupRects;
        if (auto* line = g.getComponent<HorizontalOrVerticalLayoutGroup>(); enabledOn(line)) {
            grouped = layoutChildren(g);
            groupRects = placeLine(*line, dynamic_cast<HorizontalLayoutGroup*>(line) != nullptr, rect, grouped);
        } else if (auto* grid = g.getComponent<GridLayoutGroup>(); enabledOn(grid)) {
            grouped = layoutChildren(g);
            groupRects = placeGrid(*grid, rect, grouped.size());
        }
        size_t nextGrouped = 0;
        for (GameObject* child : g.children()) {
            if (!child->activeSelf()) continue;
            UiRect r;
            // grouped is a subsequence of the children in the same order, so one cursor is enough
            // to pair them with their rectangles. A child the group leaves out doesn't advance it
            // and is placed by its own anchors.
            if (nextGrouped < grouped.size() && grouped[nextGrouped] == child) {
                r = groupRects[nextGrouped++];
            } else {
                auto* crt = child->getComponent<RectTransform>();
                r = crt ? placeRect(rect, *crt) : rect;
                if (auto* fitter = child->getComponent<ContentSizeFitter>(); enabledOn(fitter))
                    r = fitToContent(*child, *fitter, r);
            }
            // Must follow the fitting, because the scroll range depends on the content's final
            // size.
            if (auto it = scrolls_.find(child); it != scrolls_.end()) r = scrolled(*it->second, r, rect, ctx.scale);
            auto* nested = child->getComponent<Canvas>();
            if (enabledOn(nested) && nested->overrideSorting) {
                // A canvas with its own sorting is clipped by the whole screen instead of its
                // ancestors' masks, so an open drop-down list can reach beyond a scroll view. It
                // keeps the scale, and starts a new layer with the overlay mark off.
                const UiRect screenUnits{Vec2(0, 0), screen_ / ctx.scale};
                visit(*child, r, screenUnits, Ctx{ctx.scale, newLayer(nested->sortingOrder), false});
            } else {
                visit(*child, r, childClip, ctx);
            }
        }
    }

    // The content of a scroll rect, moved to its scroll position inside the viewport.
    UiRect scrolled(ScrollRect& scroll, UiRect content, const UiRect& parentRect, float scale) {
        // The viewport is the content's parent or an ancestor, so it is placed already.
        UiRect viewport = parentRect;
        const GameObject* vp = scroll.viewport.get();
        if (!vp) vp = &scroll.gameObject();
        if (auto it = rects_.find(vp); it != rects_.end()) viewport = it->second;
        scroll.contentSize_ = content.size();
        scroll.viewportSize_ = viewport.size();
        scroll.scale_ = scale;
        // Content smaller than the viewport has no range, so whatever the scroll position it rests
        // against the top or left edge.
        const Vec2 range = glm::max(content.size() - viewport.size(), Vec2(0));
        const Vec2 p = glm::clamp(scroll.normalizedPosition, Vec2(0), Vec2(1));
        if (scroll.vertical) {
            // Position 1 is the top and 0 the bottom. Content 500 tall in a viewport of 300 has a
            // range of 200: at 1 the tops meet, at 0.5 the content is raised by 100, at 0 its
            // bottom end shows.
            const float top = viewport.max.y + (1 - p.y) * range.y;
            // min moves first, as the shift is worked out from the old max; setting max before it
            // would make the shift zero.
            content.min.y += top - content.max.y;
            content.max.y = top;
        }
        if (scroll.horizontal) {
            // Horizontally 0 is the start: the content moves left as the position grows to 1.
            const float left = viewport.min.x - p.x * range.x;
            content.max.x += left - content.min.x;
            content.min.x = left;
        }
        return content;
    }

    Vec2 screen_;
    std::vector<Layer> layers_;
    std::vector<std::pair<const UiImage*, Vec4>> tints_;
    std::unordered_map<const GameObject*, UiRect> rects_;  // of viewports, canvas units
    std::unordered_map<const GameObject*, ScrollRect*> scrolls_;
    std::unordered_set<const GameObject*> viewports_;
};

UiLayout UiLayout::compute(Scene& scene, Vec2 screenSize) { return LayoutPass(screenSize).run(scene); }

// Searches the widgets one by one and gives null for an object that was not placed. The pointer
// refers into this layout, so it must not outlive it.
const PlacedWidget* UiLayout::find(const GameObject& object) const {
    for (const PlacedWidget& w : widgets_)
        if (w.object == &object) return &w;
    return nullptr;
}

const PlacedWidget* UiLayout::hit(Vec2 p) const {
    // Backwards through drawing order, so the topmost widget under the point wins. Widgets that
    // don't take the pointer are passed over and let it through to those beneath.
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it)
        if (it->takesPointer && it->visible().contains(p)) return &*it;
    return nullptr;
}

namespace {

// Strict: an object is not its own ancestor.
bool isAncestor(const GameObject& ancestor, const GameObject& g) {
    for (const GameObject* p = g.parent(); p; p = p->parent())
        if (p == &ancestor) return true;
    return false;
}

}  // namespace

// Names from the root down, such as "Canvas/Viewport/Content".
std::string objectPath(const GameObject& object) {
    std::string path = object.name();
    for (const GameObject* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

std::string InputOverlap::describe() const {
    auto n = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain starting with "'" +.
    std::string out(1, '\'');
    out += objectPath(*upper);
    out += "' overlaps '";
    out += objectPath(*lower);
    out += "' at ";
    out += n(area.min.x) + "," + n(area.min.y) + " .. " + n(area.max.x) + "," + n(area.max.y);
    return out;
}

// Compares every pair of visible input widgets, so the cost grows with the square of their number.
// As the list is in drawing order, the later of a pair is the upper one.
std::vector<InputOverlap> findInputOverlaps(const UiLayout& layout) {
    std::vector<const PlacedWidget*> inputs;
    for (const PlacedWidget& w : layout.widgets())
        if (w.handlesInput && !w.visible().empty()) inputs.push_back(&w);
    std::vector<InputOverlap> out;
    for (size_t i = 0; i < inputs.size(); ++i)
        for (size_t j = i + 1; j < inputs.size(); ++j) {
            const PlacedWidget& lower = *inputs[i];
            const PlacedWidget& upper = *inputs[j];
            // A control inside another, such as a button in a scroll rect, shares its area by
            // design.
            if (isAncestor(*lower.object, *upper.object) || isAncestor(*upper.object, *lower.object)) continue;
            if (upper.sortingOrder > lower.sortingOrder || upper.overlay) continue;  // meant to cover
            const UiRect area = lower.visible().intersect(upper.visible());
            // An overlap of half a pixel or less on either axis is ignored, so neighbours whose
            // shared edge differs by rounding are not reported.
            if (area.size().x > 0.5f && area.size().y > 0.5f) out.push_back({lower.object, upper.object, area});
        }
    return out;
}

}  // namespace engine
