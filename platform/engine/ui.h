#pragma once
// The widget model: components on scene objects under a Canvas. It works without rendering;
// the renderer draws it when there is one. Child order is meaningful (the app finds a tile's
// parts by child index). Frame-loop thread only.
//
// Listener lists (UnityEvent-like) call their listeners in the order added; a listener added or
// removed while the list runs takes effect from the next invoke.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/image.h"
#include "platform/engine/math.h"

namespace engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    void addListener(Listener l) { listeners_.push_back(std::move(l)); }
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    void invoke(Args... args) const {
        const auto snapshot = listeners_;
        for (auto& l : snapshot) l(args...);
    }

private:
    std::vector<Listener> listeners_;
};

// The root of a widget tree; its size is the screen's unless set.
class Canvas : public Component {
public:
    const char* typeName() const override { return "Canvas"; }
    Vec2 referenceResolution{576, 1024};
    int sortingOrder = 0;
};

// Size and placement of a widget within its parent's rectangle.
class RectTransform : public Component {
public:
    const char* typeName() const override { return "RectTransform"; }
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    // Width and height for point anchors (anchorMin == anchorMax): sizeDelta.
    Vec2 size() const { return sizeDelta; }
};

// An image that widgets show: shared, immutable pixels.
struct Sprite {
    std::string name;
    std::shared_ptr<const Image> texture;
};

class Text : public Component {
public:
    const char* typeName() const override { return "Text"; }
    std::string text;
    int fontSize = 14;
    Vec4 color{0.2f, 0.2f, 0.2f, 1};
};

class UiImage : public Component {
public:
    const char* typeName() const override { return "Image"; }
    std::shared_ptr<const Sprite> sprite;
    Vec4 color{1, 1, 1, 1};
    float fillAmount = 1.0f;  // 0..1, for progress bars
    void setFillAmount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }
};

class Button : public Component {
public:
    const char* typeName() const override { return "Button"; }
    bool interactable = true;
    Event<> onClick;
    // What a tap on the button does: runs the click listeners when interactable and active.
    void press() {
        if (interactable && isActiveAndEnabled()) onClick.invoke();
    }
    void onPointerClick(const PointerEvent&) override { press(); }
};

class Slider : public Component {
public:
    const char* typeName() const override { return "Slider"; }
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Event<float> onValueChanged;
    float value() const { return value_; }
    // Clamps (and rounds for wholeNumbers); listeners run when the value changes.
    void setValue(float v);
    void setValueWithoutNotify(float v);

private:
    float clampValue(float v) const;
    float value_ = 0;
};

class InputField : public Component {
public:
    const char* typeName() const override { return "InputField"; }
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    bool interactable = true;
    const std::string& text() const { return text_; }
    void setText(std::string t);
    // What typing does: replaces the text, then onValueChanged; submit() runs onEndEdit.
    void type(std::string t);
    void submit() { onEndEdit.invoke(text_); }

private:
    std::string text_;
};

class Dropdown : public Component {
public:
    const char* typeName() const override { return "Dropdown"; }
    std::vector<std::string> options;
    Event<int> onValueChanged;
    int value() const { return value_; }
    // Out-of-range indices are clamped into the options; listeners run when it changes.
    void setValue(int index);
    void clearOptions() {
        options.clear();
        value_ = 0;
    }

private:
    int value_ = 0;
};

class ScrollRect : public Component {
public:
    const char* typeName() const override { return "ScrollRect"; }
    Handle<GameObject> content;  // the object whose children scroll
    Vec2 normalizedPosition{0, 1};
    bool horizontal = false;
    bool vertical = true;
};

class GridLayoutGroup : public Component {
public:
    const char* typeName() const override { return "GridLayoutGroup"; }
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int constraintCount = 0;  // columns; 0 = as many as fit
};

class VerticalLayoutGroup : public Component {
public:
    const char* typeName() const override { return "VerticalLayoutGroup"; }
    float spacing = 0;
};

}  // namespace engine
