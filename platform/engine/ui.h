#pragma once
// The widget model: components on scene objects under a Canvas. It works without rendering;
// the renderer draws it when there is one. Child order is meaningful (the app finds a tile's
// parts by child index, and later siblings draw over earlier ones). Frame-loop thread only.
//
// Where widgets are is resolved by platform/engine/ui_layout.h (rectangles, layout groups,
// scrolling, clipping); who gets the pointer and the keyboard by platform/engine/event_system.h;
// platform/engine/ui_kit.h builds the standard widgets with their usual look. Sizes, offsets,
// paddings and font sizes are in canvas units: pixels times the canvas's scale (CanvasScaler).
//
// Listener lists (UnityEvent-like) call their listeners in the order added; a listener added or
// removed while the list runs takes effect from the next invoke.
//
// A pausing listener returns what the listeners after it in the same run wait for: Proceed::now()
// or Proceed::after(seconds). Only an invoker that can wait keeps the pause: it runs the list with
// begin() and goes on with the Run later (Button does, in a frame task); invoke() runs every
// listener at once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/image.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"

namespace engine {

class LayoutPass;

// What a pausing listener asks of the listeners after it.
struct Proceed {
    double afterSeconds = 0;  // unscaled seconds; 0: at once
    static Proceed now() { return {}; }
    static Proceed after(double seconds) { return {seconds}; }
};

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using PausingListener = std::function<Proceed(Args...)>;
    void addListener(Listener l) {
        listeners_.push_back([l = std::move(l)](Args... args) {
            l(args...);
            return Proceed::now();
        });
    }
    void addPausingListener(PausingListener l) { listeners_.push_back(std::move(l)); }
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }

    // One run of the listeners as they are now, with its arguments (held as given: a reference
    // argument must outlive the run).
    class Run {
    public:
        // Runs listeners in order from where the run stands, up to and including the first that
        // asks for a pause of more than 0 seconds; returns that pause (now() once all have run).
        Proceed next() {
            while (next_ < listeners_.size()) {
                const Proceed p = std::apply(listeners_[next_++], args_);
                if (p.afterSeconds > 0) return p;
            }
            return Proceed::now();
        }
        bool done() const { return next_ >= listeners_.size(); }

    private:
        friend class Event;
        Run(std::vector<PausingListener> listeners, std::tuple<Args...> args)
            : listeners_(std::move(listeners)), args_(std::move(args)) {}
        std::vector<PausingListener> listeners_;
        size_t next_ = 0;
        std::tuple<Args...> args_;
    };
    Run begin(Args... args) const { return Run(listeners_, std::tuple<Args...>(args...)); }

    void invoke(Args... args) const {
        const auto snapshot = listeners_;
        for (auto& l : snapshot) (void)l(args...);
    }

private:
    std::vector<PausingListener> listeners_;
};

// An axis-aligned rectangle, origin bottom left (screen pixels or canvas units, as said).
struct UiRect {
    Vec2 min{0, 0};
    Vec2 max{0, 0};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool empty() const { return !(max.x > min.x && max.y > min.y); }
    // Half-open: a point on the right or top edge belongs to the neighbour.
    bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    UiRect intersect(const UiRect& o) const {
        UiRect r{glm::max(min, o.min), glm::min(max, o.max)};
        if (r.max.x < r.min.x) r.max.x = r.min.x;
        if (r.max.y < r.min.y) r.max.y = r.min.y;
        return r;
    }
    UiRect scaled(float s) const { return {min * s, max * s}; }
    bool operator==(const UiRect&) const = default;
};

// Insets of a layout group's children from its edges, in canvas units.
struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Where a block sits inside a larger box, on both axes.
enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};
// 0 left, 0.5 centre, 1 right.
float anchorX(TextAnchor a);
// 0 bottom, 0.5 middle, 1 top.
float anchorY(TextAnchor a);

// The root of a widget tree. A top-level canvas covers the whole screen (its RectTransform, if
// any, is ignored). A canvas below another canvas is part of that canvas, unless it overrides
// the sorting: then it is a layer of its own, laid out inside its parent but drawn (and hit)
// at its own sortingOrder and clipped by nothing but the screen (drop-down lists, popups).
// Layers draw by sortingOrder, ties in hierarchy order; a higher layer covers lower ones.
class Canvas : public Component {
public:
    const char* typeName() const override { return "Canvas"; }
    int sortingOrder = 0;
    bool overrideSorting = false;
};

// How many pixels a canvas unit is, on the canvas object. Without a scaler a unit is a pixel.
// ScaleWithScreenSize scales the reference resolution to the screen: Expand makes the whole
// reference fit (the smaller of the two ratios, so a 576 x 1024 layout is never cut off),
// MatchWidthOrHeight blends width (0) and height (1) logarithmically, Shrink takes the larger.
class CanvasScaler : public Component {
public:
    const char* typeName() const override { return "CanvasScaler"; }
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode { Expand, MatchWidthOrHeight, Shrink };
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{576, 1024};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
    float matchWidthOrHeight = 0;
    float scaleFactor = 1;  // ConstantPixelSize
    // Pixels per canvas unit on a screen of this size (always > 0).
    float scaleFor(Vec2 screenSize) const;
};

// Size and placement of a widget within its parent's rectangle, in canvas units. The anchors
// pick a point or span of the parent (0..1 on each axis); the pivot (0..1 of the widget) sits
// at the anchors' pivot-weighted point plus anchoredPosition; sizeDelta adds to the anchors'
// span (for point anchors it is the size).
class RectTransform : public Component {
public:
    const char* typeName() const override { return "RectTransform"; }
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    // This widget (and what it holds) is meant to lie over the widgets drawn before it: a modal
    // panel, a pop-up. The overlap check of the screens accepts what it covers; nothing else
    // changes (a covered widget is still covered for the pointer).
    bool overlay = false;

    // Width and height for point anchors (anchorMin == anchorMax): sizeDelta.
    Vec2 size() const { return sizeDelta; }
    // Spans the parent with insets from its edges (all 0: exactly the parent).
    void stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // A point anchor (and the pivot there, unless given) with the widget's size and offset.
    void place(Vec2 anchor, Vec2 size, Vec2 position = Vec2(0, 0));
    void place(Vec2 anchor, Vec2 pivotAt, Vec2 size, Vec2 position);

    // Where the last layout pass put this widget: its rectangle on the screen in pixels, and the
    // pixels per canvas unit there (0 before any pass, or when it was not on a shown canvas).
    // Passes run when a frame is drawn and when pointer input is routed.
    const UiRect& screenRect() const { return screenRect_; }
    float canvasScale() const { return canvasScale_; }
    // screenRect's size in canvas units.
    Vec2 rectSize() const { return canvasScale_ > 0 ? screenRect_.size() / canvasScale_ : Vec2(0); }

private:
    friend class LayoutPass;  // records where the last layout pass put it
    UiRect screenRect_;
    float canvasScale_ = 0;
};

// Clips what its object's descendants draw (and where they take the pointer) to its rectangle.
class RectMask : public Component {
public:
    const char* typeName() const override { return "RectMask"; }
};

// Sizes a layout group gives this child instead of its sizeDelta (negative: unset), or keeps the
// child out of the parent's layout group altogether.
class LayoutElement : public Component {
public:
    const char* typeName() const override { return "LayoutElement"; }
    float preferredWidth = -1;
    float preferredHeight = -1;
    bool ignoreLayout = false;
};

// Places the active children (without ignoreLayout) of its object in a row or a column. Along
// the main axis children keep their preferred sizes (LayoutElement, else sizeDelta) and the
// block sits by childAlignment; childForceExpand on that axis shares the free space among them
// equally. Across, childForceExpand makes each child as wide (tall) as the padded box, else it
// keeps its size, placed by childAlignment.
class HorizontalOrVerticalLayoutGroup : public Component {
public:
    RectOffset padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;

protected:
    HorizontalOrVerticalLayoutGroup() = default;
    HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup&) = default;
};

// Left to right. By default each child is as tall as the padded box.
class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    const char* typeName() const override { return "HorizontalLayoutGroup"; }
    HorizontalLayoutGroup() { childForceExpandHeight = true; }
};

// Top to bottom. By default each child is as wide as the padded box.
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    const char* typeName() const override { return "VerticalLayoutGroup"; }
    VerticalLayoutGroup() { childForceExpandWidth = true; }
};

// Cells of cellSize, row by row from the top left, constraintCount columns (0: as many as fit
// the padded width). The block of cells sits in the padded box by childAlignment.
class GridLayoutGroup : public Component {
public:
    const char* typeName() const override { return "GridLayoutGroup"; }
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    int constraintCount = 0;
};

// Sizes its own widget to what its layout group needs (padding, children, spacing) on the
// chosen axes, keeping the pivot in place: scroll content that grows with its rows.
class ContentSizeFitter : public Component {
public:
    const char* typeName() const override { return "ContentSizeFitter"; }
    enum class FitMode { Unconstrained, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
};

// An image that widgets show: shared, immutable pixels.
struct Sprite {
    std::string name;
    std::shared_ptr<const Image> texture;
};

enum class FontStyle { Normal, Bold };

// A label. Lines break at '\n'; what does not fit its rectangle is cut, never drawn outside it.
class Text : public Component {
public:
    const char* typeName() const override { return "Text"; }
    // Wrap: words wrap to the rectangle's width (a word longer than a line breaks inside).
    // Ellipsis: each line stays one line and ends in "..." where it is cut.
    // Overflow: lines run on and are cut at the rectangle's edge.
    enum class HorizontalOverflow { Wrap, Ellipsis, Overflow };
    // Truncate: only whole lines that fit are drawn; when lines are left out, the last drawn one
    // ends in "...". Overflow: lines go on, cut at the rectangle's edge.
    enum class VerticalOverflow { Truncate, Overflow };

    std::string text;
    int fontSize = 20;  // canvas units; 20 or more reads well at the 576 x 1024 reference
    Vec4 color{0.2f, 0.2f, 0.2f, 1};
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
    VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
    float lineSpacing = 1.0f;
    // Labels let the pointer through to what is under them (the button they name) unless set.
    bool raycastTarget = false;
};

class UiImage : public Component {
public:
    const char* typeName() const override { return "Image"; }
    // Horizontal: from the left (fillOrigin 0) or the right (1). Vertical: from the bottom (0)
    // or the top (1). Radial360: a sector from the centre starting at the bottom (0), right (1),
    // top (2) or left (3), clockwise or not: progress rings and spinners.
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    std::shared_ptr<const Sprite> sprite;  // none: a solid colour
    Vec4 color{1, 1, 1, 1};                // tint of the sprite, or the colour
    float fillAmount = 1.0f;               // 0..1, for progress bars
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    // The sprite keeps its width-to-height ratio, centred in the rectangle.
    bool preserveAspect = false;
    float cornerRadius = 0;  // canvas units
    float borderWidth = 0;   // canvas units, drawn inside the edge
    Vec4 borderColor{0, 0, 0, 1};
    // Takes the pointer (so it does not reach the widgets or the 3D scene behind it).
    bool raycastTarget = true;
    void setFillAmount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }
};

// Tints of a control's target image by state, multiplied with the image's own colour.
struct ColorBlock {
    Vec4 normalColor{1, 1, 1, 1};
    Vec4 highlightedColor{0.93f, 0.93f, 0.93f, 1};
    Vec4 pressedColor{0.75f, 0.75f, 0.75f, 1};
    Vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

// What buttons, sliders, fields and drop-downs share: they can be switched off (interactable),
// and they tint their target image (by default the image on their own object) by state. The
// event system sets the hover and press state.
class UiControl : public Component {
public:
    enum class State { Normal, Highlighted, Pressed, Disabled };
    enum class Transition { None, ColorTint };
    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Handle<UiImage> targetGraphic;  // empty: the UiImage on this object
    State state() const;
    Vec4 stateColor() const;
    // The image this control tints, or nullptr.
    UiImage* graphic() const;

protected:
    UiControl() = default;
    UiControl(const UiControl& o) : Component(o), interactable(o.interactable), transition(o.transition),
                                    colors(o.colors), targetGraphic(o.targetGraphic) {}

private:
    friend class EventSystem;
    bool hovered_ = false;
    bool pressed_ = false;
};

class Button : public UiControl {
public:
    const char* typeName() const override { return "Button"; }
    Event<> onClick;
    // What a tap on the button does: runs the click listeners when interactable and active. A
    // pausing listener holds up the listeners after it (the frame loop runs on meanwhile): they
    // run in a frame task of the button once the pause has passed, so the rest of a press ends
    // with the button: switched off or destroyed during the pause, it never runs. Each press is a
    // run of its own; a second press during a pause starts another.
    void press();
    void onPointerClick(const PointerEvent&) override { press(); }

private:
    void proceed(std::shared_ptr<Event<>::Run> run);
    Task resumeAfter(std::shared_ptr<Event<>::Run> run, double seconds);
};

// A value in [minValue, maxValue] with a track: fillRect spans the track from its start to the
// value, handleRect sits at the value (both are anchored into their parents, the track, by the
// slider; the handle's parent is the area the pointer maps to values). Pressing or dragging sets
// the value under the pointer.
class Slider : public UiControl {
public:
    const char* typeName() const override { return "Slider"; }
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    Handle<RectTransform> fillRect;
    Handle<RectTransform> handleRect;
    Event<float> onValueChanged;
    float value() const { return value_; }
    // Clamps (and rounds for wholeNumbers); listeners run when the value changes.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    // value as 0..1 of the range (0 when the range is empty).
    float normalizedValue() const;
    // Anchors the fill and the handle at the value; layout passes call it before placing them.
    void updateVisuals();
    void onPointerDown(const PointerEvent& e) override { setFromPointer(e.position); }
    void onPointerDrag(const PointerEvent& e) override { setFromPointer(e.position); }

private:
    float clampValue(float v) const;
    void setFromPointer(Vec2 screen);
    float value_ = 0;
};

// A one-line text field. It shows its text in textComponent, and placeholder (a grey hint) while
// the text is empty. A click focuses it (the event system then sends it the typed text; Return
// submits, Escape leaves, a press elsewhere ends the edit); while focused a caret blinks after
// the text, on unscaled time.
class InputField : public UiControl {
public:
    const char* typeName() const override { return "InputField"; }
    static constexpr double kCaretBlinkSeconds = 0.5;  // on, then off as long
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Handle<Text> textComponent;
    Handle<Text> placeholder;
    int characterLimit = 0;  // code points; 0 is no limit
    const std::string& text() const { return text_; }
    // Sets the text (cut to characterLimit); onValueChanged when it changed.
    void setText(std::string t);
    // What typing a whole text does (automation): replaces the text when interactable.
    void type(std::string t);
    void submit() { onEndEdit.invoke(text_); }
    // Keyboard editing while focused (the event system calls these), at the caret: typed text goes
    // in there, Backspace takes the code point before it, Delete the one after it. setText and type
    // put the caret at the end.
    void appendText(std::string_view utf8);
    void deleteBackward();
    void deleteForward();
    // Moves the caret by whole code points (negative: towards the start), kept within the text.
    void moveCaret(int codePoints);
    void caretToStart() { caret_ = 0; showCaret(); }
    void caretToEnd() { caret_ = text_.size(); showCaret(); }
    // The caret's place: the code points before it.
    size_t caretCodePoints() const;

    bool isFocused() const { return focused_; }
    // Whether the caret shows at this unscaled time (focused, in the on half of its blink).
    bool caretVisible(double unscaledNow) const;
    // Shows the text in textComponent and the placeholder only when empty; called on every
    // change and by layout passes.
    void refresh();
    void awake() override { refresh(); }
    void onPointerClick(const PointerEvent&) override;
    void onDisable() override;

private:
    friend class EventSystem;
    void setFocused(bool on, double unscaledNow);
    // The text becomes t with the caret at byte `caret` (kept at a code point start within it).
    void edit(std::string t, size_t caret);
    void showCaret();  // restarts the blink, so the caret shows where it went
    std::string text_;
    size_t caret_ = 0;  // byte offset, at a code point start
    bool focused_ = false;
    double blinkStart_ = 0;
};

// A caption showing the chosen option and, when clicked, a list of every option that opens over
// the screen (a layer of its own below the caption, or above it when the screen ends first). A
// click on an entry chooses it; a press anywhere else closes the list.
class Dropdown : public UiControl {
public:
    const char* typeName() const override { return "Dropdown"; }
    std::vector<std::string> options;
    Event<int> onValueChanged;
    Handle<Text> captionText;
    float itemHeight = 48;  // canvas units
    int maxVisibleItems = 6;  // more scroll
    int value() const { return value_; }
    // Out-of-range indices are clamped into the options; listeners run when it changes.
    void setValue(int index);
    void clearOptions() {
        options.clear();
        value_ = 0;
        refreshShownValue();
    }
    void addOptions(const std::vector<std::string>& more);
    // Writes the chosen option into the caption.
    void refreshShownValue();
    bool isExpanded() const { return list_.alive(); }
    void show();
    void hide();
    void awake() override { refreshShownValue(); }
    void onPointerClick(const PointerEvent&) override;
    void onDisable() override { hide(); }

private:
    int value_ = 0;
    Handle<GameObject> list_;
};

// Scrolls its content inside its viewport (its own rectangle unless viewport is set), which
// clips it. normalizedPosition is 0..1 on each axis: x 0 shows the content's left edge, 1 its
// right edge; y 1 shows the top, 0 the bottom. The content is placed by it on the scrolling
// axes (top-left aligned at (0, 1)); content smaller than the viewport stays at the top left.
// Dragging and the wheel scroll, clamped to the content's size.
class ScrollRect : public Component {
public:
    const char* typeName() const override { return "ScrollRect"; }
    Handle<GameObject> content;
    Handle<GameObject> viewport;
    Vec2 normalizedPosition{0, 1};
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 60;  // canvas units per wheel notch
    Event<Vec2> onValueChanged;
    void setNormalizedPosition(Vec2 p);
    // Moves the content by a distance in canvas units (positive y: content up, revealing what is
    // below), clamped.
    void scrollContentBy(Vec2 units);
    // How far the content can move, in canvas units, as of the last layout pass.
    Vec2 scrollRange() const { return glm::max(contentSize_ - viewportSize_, Vec2(0)); }
    void onPointerDrag(const PointerEvent& e) override;
    // A wheel turn over it, in notches (positive y: away from the user, towards the top).
    void onScroll(Vec2 notches);

private:
    friend class LayoutPass;  // records where the last layout pass put it
    Vec2 contentSize_{0, 0};
    Vec2 viewportSize_{0, 0};
    float scale_ = 1;
};

}  // namespace engine
