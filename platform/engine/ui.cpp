/*
 * Turns clicks, drags, wheel turns and typing into widget state, and announces the changes to
 * listeners. A setter brings the input into range, stops if nothing changed, stores the result,
 * refreshes the widget's look and then runs the listeners, so a listener that reads the widget
 * sees its new state. Pointer mapping and scrolling rely on rectangles, sizes and scales recorded
 * by the last layout pass, so they lag behind edits until the next pass. Focus belongs to the
 * event system, which the input field asks to start or end editing.
 */
#include "platform/engine/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/event_system.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/utf8.h"

namespace engine {

void Button::press() {
    // begin() copies the listener list, so listeners changed during a pause don't affect this
    // press. The run is shared because it passes from one resumed task to the next.
    if (interactable && isActiveAndEnabled()) proceed(std::make_shared<Event<>::Run>(onClick.begin()));
}

void Button::proceed(std::shared_ptr<Event<>::Run> run) {
    const Proceed pause = run->next();
    // A pause requested by the last listener is dropped here, since nobody is left to wait for it.
    if (run->done()) return;
    (void)startTask(resumeAfter(std::move(run), pause.afterSeconds));
}

// Takes the run by value, so the coroutine keeps it alive across the wait.
Task Button::resumeAfter(std::shared_ptr<Event<>::Run> run, double seconds) {
    co_await WaitForSecondsRealtime{seconds};
    // A further pause starts a new task from proceed(), and this one ends.
    proceed(std::move(run));
}

float anchorX(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::MiddleLeft:
        case TextAnchor::LowerLeft: return 0.0f;
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter: return 0.5f;
        // The three right-hand anchors.
        default: return 1.0f;
    }
}

float anchorY(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::UpperCenter:
        case TextAnchor::UpperRight: return 1.0f;
        case TextAnchor::MiddleLeft:
        case TextAnchor::MiddleCenter:
        case TextAnchor::MiddleRight: return 0.5f;
        default: return 0.0f;
    }
}

float CanvasScaler::scaleFor(Vec2 screen) const {
    float s = 1;
    if (uiScaleMode == ScaleMode::ConstantPixelSize) {
        s = scaleFactor;
    } else if (referenceResolution.x > 0 && referenceResolution.y > 0 && screen.x > 0 && screen.y > 0) {
        const float w = screen.x / referenceResolution.x;
        const float h = screen.y / referenceResolution.y;
        switch (screenMatchMode) {
            case ScreenMatchMode::Expand: s = std::min(w, h); break;
            case ScreenMatchMode::Shrink: s = std::max(w, h); break;
            case ScreenMatchMode::MatchWidthOrHeight: {
                const float t = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
                // Averaging logarithms makes doubling and halving cancel out: w = 2, h = 0.5, t =
                // 0.5 gives 2^0 = 1, where a plain average would give 1.25.
                s = std::pow(2.0f, std::log2(w) * (1 - t) + std::log2(h) * t);
                break;
            }
        }
    }
    // A zero, negative, infinite or NaN scale becomes 1, so callers can divide by the result.
    return s > 0 && std::isfinite(s) ? s : 1.0f;
}

void RectTransform::stretch(float left, float bottom, float right, float top) {
    anchorMin = Vec2(0, 0);
    anchorMax = Vec2(1, 1);
    pivot = Vec2(0.5f, 0.5f);
    // With point-free anchors the size is relative to the parent. Insets of 10 left and 30 right
    // in a parent 200 wide give sizeDelta -40 and offset -10: width 160, centred at 90, so it
    // spans 10 to 170.
    sizeDelta = Vec2(-(left + right), -(bottom + top));
    anchoredPosition = Vec2((left - right) * 0.5f, (bottom - top) * 0.5f);
}

void RectTransform::place(Vec2 anchor, Vec2 size, Vec2 position) { place(anchor, anchor, size, position); }

void RectTransform::place(Vec2 anchor, Vec2 pivotAt, Vec2 size, Vec2 position) {
    anchorMin = anchorMax = anchor;
    pivot = pivotAt;
    sizeDelta = size;
    anchoredPosition = position;
}

// ---- controls ----

UiControl::State UiControl::state() const {
    // The order sets the priority: disabled beats pressed, and pressed beats hovered.
    if (!interactable) return State::Disabled;
    if (pressed_) return State::Pressed;
    if (hovered_) return State::Highlighted;
    return State::Normal;
}

Vec4 UiControl::stateColor() const {
    // The tint is multiplied with the image's colour, so white leaves it unchanged.
    if (transition == Transition::None) return Vec4(1);
    switch (state()) {
        case State::Normal: return colors.normalColor;
        case State::Highlighted: return colors.highlightedColor;
        case State::Pressed: return colors.pressedColor;
        case State::Disabled: return colors.disabledColor;
    }
    return Vec4(1);
}

UiImage* UiControl::graphic() const {
    // Tests whether a target was assigned, not whether it still resolves; an assigned handle never
    // falls back to the image on this object.
    if (targetGraphic.id()) return targetGraphic.get();
    return gameObject().getComponent<UiImage>();
}

// ---- slider ----

float Slider::clampValue(float v) const {
    // minValue may be above maxValue for a slider that counts down, but std::clamp needs ordered
    // bounds.
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float v) {
    const float c = clampValue(v);
    // Compared after clamping, so dragging on past the end of the track doesn't notify again.
    if (c == value_) return;
    value_ = c;
    updateVisuals();
    onValueChanged.invoke(value_);
}

void Slider::setValueWithoutNotify(float v) {
    value_ = clampValue(v);
    updateVisuals();
}

float Slider::normalizedValue() const {
    // Keeps its sign so that minValue is always position 0: with limits 10 to 0, value 4 gives -6
    // / -10 = 0.6.
    const float range = maxValue - minValue;
    if (std::fabs(range) < 1e-12f) return 0;
    return std::clamp((value_ - minValue) / range, 0.0f, 1.0f);
}

void Slider::updateVisuals() {
    const float t = normalizedValue();
    const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const int axis = vertical ? 1 : 0;
    if (RectTransform* fill = fillRect.get()) {
        fill->anchorMin = Vec2(0, 0);
        fill->anchorMax = Vec2(1, 1);
        // A reversed fill grows from the far end: at t = 0.25 it spans 0.75 to 1 instead of 0 to
        // 0.25.
        if (reversed) fill->anchorMin[axis] = 1 - t;
        else fill->anchorMax[axis] = t;
    }
    if (RectTransform* handle = handleRect.get()) {
        handle->anchorMin = Vec2(0, 0);
        handle->anchorMax = Vec2(1, 1);
        // Both anchors meet at this point on the sliding axis, so sizeDelta alone sets the
        // handle's length there; across it, the handle stretches with its parent.
        const float at = reversed ? 1 - t : t;
        handle->anchorMin[axis] = at;
        handle->anchorMax[axis] = at;
    }
}

void Slider::setFromPointer(Vec2 screen) {
    if (!interactable) return;
    // The area values map to: the handle's track, else the fill's, else the slider itself.
    const RectTransform* area = nullptr;
    for (const Handle<RectTransform>* h : {&handleRect, &fillRect})
        if (RectTransform* r = h->get())
            if (GameObject* p = r->gameObject().parent())
                if ((area = p->getComponent<RectTransform>())) break;
    if (!area) area = gameObject().getComponent<RectTransform>();
    // A scale of 0 means layout has not placed the area, so its rectangle can't be used.
    if (!area || area->canvasScale() <= 0) return;
    const UiRect r = area->screenRect();
    const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const int axis = vertical ? 1 : 0;
    const float span = r.max[axis] - r.min[axis];
    if (span <= 0) return;
    // Pointer and rectangle are both in screen pixels. On a track from 100 to 300, a pointer at
    // 150 gives t = 0.25; with limits 0 to 8 that is value 2, or 6 when reversed.
    float t = std::clamp((screen[axis] - r.min[axis]) / span, 0.0f, 1.0f);
    if (reversed) t = 1 - t;
    setValue(minValue + t * (maxValue - minValue));
}

// ---- input field ----

void InputField::setText(std::string t) {
    // Read before the move, which leaves t's contents unspecified.
    const size_t end = t.size();
    edit(std::move(t), end);
}

// Typing, deleting and setText all end here, so the limit, caret and notification rules are kept
// in one place.
void InputField::edit(std::string t, size_t caret) {
    if (characterLimit > 0) t = utf8::truncate(t, static_cast<size_t>(characterLimit));
    // Must follow the truncation, which may have cut the text before the caret. The loop then
    // steps back over UTF-8 continuation bytes (10xxxxxx): offset 1 inside a two-byte character
    // becomes 0.
    caret = std::min(caret, t.size());
    while (caret > 0 && caret < t.size() && (static_cast<unsigned char>(t[caret]) & 0xC0) == 0x80) --caret;
    // Stored before the equality check, so setting the same text still moves the caret.
    caret_ = caret;
    if (t == text_) return;
    text_ = std::move(t);
    if (focused_) blinkStart_ = time().unscaledTime();  // the caret shows while typing
    refresh();
    onValueChanged.invoke(text_);
}

void InputField::showCaret() {
    if (focused_) blinkStart_ = time().unscaledTime();
}

size_t InputField::caretCodePoints() const {
    return utf8::codePointCount(std::string_view(text_).substr(0, std::min(caret_, text_.size())));
}

void InputField::moveCaret(int codePoints) {
    caret_ = std::min(caret_, text_.size());
    // Each turn moves one code point and brings the count closer to zero; steps left over at
    // either end of the text are dropped.
    for (; codePoints < 0 && caret_ > 0; ++codePoints)
        caret_ = utf8::lastCodePointStart(std::string_view(text_).substr(0, caret_));
    for (; codePoints > 0 && caret_ < text_.size(); --codePoints) caret_ = utf8::nextCodePointStart(text_, caret_);
    showCaret();
}

void InputField::type(std::string t) {
    if (!interactable) return;
    setText(std::move(t));
}

void InputField::appendText(std::string_view utf8Text) {
    if (!interactable) return;
    // The filter compares bytes as unsigned because char may be signed, and the bytes of
    // multi-byte characters would then look negative and be lost.
    std::string clean;
    // One line: line breaks and other control characters are not typed into the field.
    for (char c : utf8Text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean.push_back(c);
    if (characterLimit > 0) {
        // What does not fit is not typed (the text after the caret stays).
        const size_t have = utf8::codePointCount(text_), limit = static_cast<size_t>(characterLimit);
        // With limit 10 and 8 code points present, typing "abc" adds "ab". The comparison keeps
        // the unsigned subtraction from wrapping when the text is already at or over the limit.
        clean = utf8::truncate(clean, have < limit ? limit - have : 0);
    }
    if (clean.empty()) return;
    const size_t at = std::min(caret_, text_.size());
    const size_t caret = at + clean.size();
    edit(text_.substr(0, at) + clean + text_.substr(at), caret);
}

void InputField::deleteBackward() {
    const size_t at = std::min(caret_, text_.size());
    if (!interactable || at == 0) return;
    // Removes a whole code point, which may be several bytes, so the remaining text stays valid
    // UTF-8.
    const size_t from = utf8::lastCodePointStart(std::string_view(text_).substr(0, at));
    edit(text_.substr(0, from) + text_.substr(at), from);
}

void InputField::deleteForward() {
    const size_t at = std::min(caret_, text_.size());
    if (!interactable || at >= text_.size()) return;
    edit(text_.substr(0, at) + text_.substr(utf8::nextCodePointStart(text_, at)), at);
}

bool InputField::caretVisible(double now) const {
    if (!focused_) return false;
    // With a blink started at 10.0, the caret shows at 10.3, hides at 10.7 and shows again at
    // 11.2. A time before the start counts as phase 0.
    const double phase = std::fmod(std::max(0.0, now - blinkStart_), 2 * kCaretBlinkSeconds);
    return phase < kCaretBlinkSeconds;
}

void InputField::refresh() {
    // Layout passes call this repeatedly, so it writes only on a difference.
    if (Text* t = textComponent.get(); t && t->text != text_) t->text = text_;
    if (Text* p = placeholder.get()) {
        const bool show = text_.empty();
        if (p->enabled() != show) p->setEnabled(show);
    }
}

void InputField::setFocused(bool on, double now) {
    focused_ = on;
    // Restarting the blink makes the caret visible as soon as the field gains focus.
    blinkStart_ = now;
}

void InputField::onPointerClick(const PointerEvent&) {
    if (interactable && isActiveAndEnabled()) engine().eventSystem().setFocus(this);
}

void InputField::onDisable() {
    // A field switched off (or destroyed with its screen) just loses the focus: nobody finished
    // editing, so there is no onEndEdit.
    if (focused_) engine().eventSystem().endEditing(EventSystem::EndEdit::Leave);
}

// ---- drop-down ----

void Dropdown::setValue(int index) {
    // Without options the upper bound is 0 rather than -1, which would put std::clamp's bounds out
    // of order.
    const int last = options.empty() ? 0 : static_cast<int>(options.size()) - 1;
    const int v = std::clamp(index, 0, last);
    if (v == value_) {
        // options is public and may have been edited under the same index, so the caption is
        // rewritten even without a change.
        refreshShownValue();
        return;
    }
    value_ = v;
    refreshShownValue();
    onValueChanged.invoke(value_);
}

void Dropdown::addOptions(const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    refreshShownValue();
}

void Dropdown::refreshShownValue() {
    if (Text* caption = captionText.get()) {
        // The index can lie past the end after options is edited directly; the caption is then
        // blank.
        const bool has = value_ >= 0 && static_cast<size_t>(value_) < options.size();
        caption->text = has ? options[static_cast<size_t>(value_)] : std::string();
    }
}

void Dropdown::onPointerClick(const PointerEvent&) {
    if (!interactable || !isActiveAndEnabled()) return;
    if (isExpanded()) hide();
    else show();
}

// ---- scroll rect ----

void ScrollRect::setNormalizedPosition(Vec2 p) {
    const Vec2 c = glm::clamp(p, Vec2(0), Vec2(1));
    if (c == normalizedPosition) return;
    normalizedPosition = c;
    onValueChanged.invoke(normalizedPosition);
}

void ScrollRect::scrollContentBy(Vec2 units) {
    // Content 1000 tall in a viewport of 400 has range 600, so moving it up 60 lowers y by 0.1. An
    // axis with no range is skipped, which also avoids dividing by zero.
    const Vec2 range = scrollRange();
    Vec2 p = normalizedPosition;
    // Content up (positive y) shows what is lower: towards y = 0. Content right shows what is
    // further left: towards x = 0.
    if (vertical && range.y > 0) p.y -= units.y / range.y;
    if (horizontal && range.x > 0) p.x -= units.x / range.x;
    setNormalizedPosition(p);
}

void ScrollRect::onPointerDrag(const PointerEvent& e) {
    // The pointer moves in pixels: 30 pixels at scale 2 are 15 canvas units.
    if (scale_ > 0) scrollContentBy(e.delta / scale_);
}

void ScrollRect::onScroll(Vec2 notches) {
    // The wheel away from the user moves the view up (the content goes down), to the right moves
    // it right (the content goes left). A sideways-only list takes the ordinary wheel too:
    // towards the user scrolls right.
    Vec2 units = -notches * scrollSensitivity;
    // One notch towards the user is y = -1; at sensitivity 60 the content moves 60 units left,
    // which raises x.
    if (!vertical && horizontal && notches.x == 0) units = Vec2(notches.y * scrollSensitivity, 0);
    scrollContentBy(units);
}

}  // namespace engine
