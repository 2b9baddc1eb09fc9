/*
 * Builds ready-made UI widgets as small trees of GameObjects, styled from one shared theme. The
 * public builders start from a child object with a RectTransform, add the graphic and the
 * behaviour component, then create the inner parts. Composite widgets end by storing Handles to
 * those parts in the main component and, where it has a shown state, refreshing it, so creation
 * must come before wiring and wiring before the refresh. The theme and the two painted sprites are
 * made on first use and then shared by all callers.
 */
#include "platform/engine/ui_kit.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/scene.h"

namespace engine::ui {

// Created on the first call and const from then on, so the reference stays valid for the rest of
// the program and builders can keep it in a local.
const Theme& theme() {
    static const Theme t;
    return t;
}

// The object must already have a RectTransform: the assert is the only check, and the pointer is
// dereferenced straight after it.
RectTransform& rectOf(const GameObject& object) {
    auto* rt = object.getComponent<RectTransform>();
    assert(rt && "a widget built by the kit has a RectTransform");
    return *rt;
}

RectTransform& rectOf(const Component& widget) { return rectOf(widget.gameObject()); }

namespace {

// A new child of parent: in parent's screen when it has one, else in its detached hierarchy.
GameObject& childOf(GameObject& parent, std::string name) {
    if (Scene* s = parent.scene()) return s->createObject(std::move(name), &parent);
    return parent.addChild(GameObject::create(std::move(name)));
}

// The RectTransform goes on before any other component, so rectOf() works on the result at once.
// The size is a starting value that callers may replace through anchors or stretch().
GameObject& widget(GameObject& parent, std::string name, Vec2 size) {
    GameObject& g = childOf(parent, std::move(name));
    g.addComponent<RectTransform>().sizeDelta = size;
    return g;
}

UiImage& face(GameObject& g, Vec4 color, bool bordered) {
    auto& img = g.addComponent<UiImage>();
    img.color = color;
    img.cornerRadius = theme().cornerRadius;
    if (bordered) {
        img.borderWidth = theme().borderWidth;
        img.borderColor = theme().border;
    }
    return img;
}

// A label filling its parent, inset from the sides.
Text& insetLabel(GameObject& parent, std::string name, std::string text, Vec4 color, TextAnchor alignment,
                 float left, float right) {
    // Uses childOf() rather than widget() because stretch() sets the rectangle, so a fixed size
    // would be overwritten.
    GameObject& g = childOf(parent, std::move(name));
    g.addComponent<RectTransform>().stretch(left, 0, right, 0);
    auto& t = g.addComponent<Text>();
    t.text = std::move(text);
    t.fontSize = theme().bodySize;
    t.color = color;
    t.alignment = alignment;
    t.horizontalOverflow = Text::HorizontalOverflow::Ellipsis;
    return t;
}

// A white picture drawn by a coverage function over a size x size square, anti-aliased by
// 4 x 4 supersampling.
template <class Coverage>
std::shared_ptr<const Sprite> paint(std::string name, int size, Coverage inside) {
    Image img;
    img.width = img.height = size;
    // Every byte starts at 255, which makes the picture opaque white. Later only the alpha byte of
    // each pixel is rewritten, so edges fade without darkening and a tint colours the whole shape
    // evenly.
    img.rgba.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 255);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Coordinates in [-1, 1], y up.
                    const float u = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4) / static_cast<float>(size) * 2 - 1;
                    // Rows are stored from the top while v points up, hence the subtraction: for
                    // size 32 the first sample of row 0 gives v = 1 - 0.125 / 32 * 2, about 0.992.
                    const float v = 1 - (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4) / static_cast<float>(size) * 2;
                    if (inside(u, v)) ++hits;
                }
            // Coverage of 0 to 16 samples maps to alpha 0 to 255: 8 hits give 8 * 255 / 16 = 127,
            // and all 16 give 255, so the cast cannot overflow.
            img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4 + 3] =
                static_cast<uint8_t>(hits * 255 / 16);
        }
    auto sprite = std::make_shared<Sprite>();
    sprite->name = std::move(name);
    sprite->texture = std::make_shared<const Image>(std::move(img));
    return sprite;
}

}  // namespace

std::shared_ptr<const Sprite> ringSprite() {
    // At 128 pixels one unit is 64, so the band runs from radius 47.4 to 62.7. Stopping at 0.98
    // leaves a little over a pixel of clear margin, which keeps the outer edge smooth.
    static const auto s = paint("Ring", 128, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        return r <= 0.98f && r >= 0.74f;
    });
    return s;
}

std::shared_ptr<const Sprite> arrowDownSprite() {
    // The half-width shrinks in step with the height: 0.8 at v = 0.45, 0.4 at v = 0 and 0 at the
    // tip.
    static const auto s = paint("ArrowDown", 32, [](float u, float v) {
        // A triangle pointing down, its top edge at v = 0.45, its tip at v = -0.45.
        return v <= 0.45f && v >= -0.45f && std::fabs(u) <= (v + 0.45f) / 0.9f * 0.8f;
    });
    return s;
}

GameObject& canvas(Scene& scene, std::string name, int sortingOrder) {
    GameObject& g = scene.createObject(std::move(name));
    g.addComponent<RectTransform>().stretch();
    g.addComponent<Canvas>().sortingOrder = sortingOrder;
    g.addComponent<CanvasScaler>();
    return g;
}

GameObject& object(GameObject& parent, std::string name) { return widget(parent, std::move(name), Vec2(100, 100)); }

UiImage& panel(GameObject& parent, std::string name, Vec4 color) {
    GameObject& g = widget(parent, std::move(name), Vec2(300, 200));
    return face(g, color, false);
}

UiImage& image(GameObject& parent, std::string name, std::shared_ptr<const Sprite> sprite, Vec4 color) {
    GameObject& g = widget(parent, std::move(name), Vec2(100, 100));
    auto& img = g.addComponent<UiImage>();
    img.sprite = std::move(sprite);
    img.color = color;
    // Keeps round or pointed sprites undistorted when the caller gives the object a rectangle of
    // other proportions.
    img.preserveAspect = true;
    return img;
}

Text& label(GameObject& parent, std::string name, std::string text, int fontSize, TextAnchor alignment) {
    // The height follows the font, so 22 units of text get a box 35.2 tall.
    GameObject& g = widget(parent, std::move(name), Vec2(300, static_cast<float>(fontSize) * 1.6f));
    auto& t = g.addComponent<Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.color = theme().text;
    t.alignment = alignment;
    return t;
}

Button& button(GameObject& parent, std::string name, std::string caption, ButtonStyle style) {
    const Theme& th = theme();
    GameObject& g = widget(parent, std::move(name), Vec2(160, th.controlHeight));
    const bool accent = style == ButtonStyle::Accent;
    // The image sits on the button's own object and the caption in a child. Dropdown::show()
    // restyles its rows by looking them up in just those places, and uses the image without a null
    // check.
    face(g, accent ? th.accent : th.face, !accent);
    auto& b = g.addComponent<Button>();
    Text& t = insetLabel(g, "Text", std::move(caption), accent ? th.accentText : th.text, TextAnchor::MiddleCenter, 8, 8);
    if (accent) t.fontStyle = FontStyle::Bold;
    return b;
}

InputField& inputField(GameObject& parent, std::string name, std::string placeholder) {
    const Theme& th = theme();
    GameObject& g = widget(parent, std::move(name), Vec2(300, th.controlHeight));
    face(g, th.face, true);
    auto& field = g.addComponent<InputField>();
    Text& hint = insetLabel(g, "Placeholder", std::move(placeholder), th.mutedText, TextAnchor::MiddleLeft, th.textInset,
                            th.textInset);
    Text& text = insetLabel(g, "Text", "", th.text, TextAnchor::MiddleLeft, th.textInset, th.textInset);
    // The field shows the end of a long text (where the caret is); the renderer cuts the rest.
    text.horizontalOverflow = Text::HorizontalOverflow::Overflow;
    field.placeholder = Handle<Text>(&hint);
    field.textComponent = Handle<Text>(&text);
    // Needs both handles above, so it comes after the placeholder and the text are wired.
    field.refresh();
    return field;
}

Slider& slider(GameObject& parent, std::string name, float minValue, float maxValue, float value) {
    const Theme& th = theme();
    // The height of 44 is used again in the handle's size delta (30 - 44 = -14), so the two
    // numbers must change together.
    GameObject& g = widget(parent, std::move(name), Vec2(300, 44));
    auto& s = g.addComponent<Slider>();
    constexpr float kTrack = 10, kHandle = 30;

    GameObject& background = widget(g, "Background", Vec2(0, kTrack));
    auto& bgRt = rectOf(background);
    // With the anchors at both sides and at mid-height, a size delta of (0, 10) means full width
    // and 10 units tall. The fill area below uses the same anchors, so it lies exactly on the
    // track.
    bgRt.anchorMin = Vec2(0, 0.5f);
    bgRt.anchorMax = Vec2(1, 0.5f);
    auto& track = background.addComponent<UiImage>();
    track.color = th.track;
    track.cornerRadius = kTrack / 2;

    GameObject& fillArea = widget(g, "Fill Area", Vec2(0, kTrack));
    auto& faRt = rectOf(fillArea);
    faRt.anchorMin = Vec2(0, 0.5f);
    faRt.anchorMax = Vec2(1, 0.5f);
    GameObject& fill = widget(fillArea, "Fill", Vec2(0, 0));
    auto& fillImg = fill.addComponent<UiImage>();
    fillImg.color = th.accent;
    fillImg.cornerRadius = kTrack / 2;
    fillImg.raycastTarget = false;

    // The handle's centre travels the track inset by its radius, so it never leaves the slider.
    GameObject& area = widget(g, "Handle Slide Area", Vec2(-kHandle, 0));
    // At the default width of 300 this leaves 270 units, so the handle's centre runs from 15 to
    // 285 and the 30-unit knob just touches the slider's ends.
    area.getComponent<RectTransform>()->stretch(kHandle / 2, 0, kHandle / 2, 0);
    GameObject& handle = widget(area, "Handle", Vec2(kHandle, 0));
    auto& knob = handle.addComponent<UiImage>();
    knob.color = th.face;
    knob.cornerRadius = kHandle / 2;
    knob.borderWidth = th.borderWidth;
    knob.borderColor = th.accent;
    // Anchored by the slider on x; on y the knob is kHandle tall, centred.
    rectOf(handle).sizeDelta = Vec2(kHandle, kHandle - 44);

    s.fillRect = Handle<RectTransform>(&rectOf(fill));
    s.handleRect = Handle<RectTransform>(&rectOf(handle));
    s.targetGraphic = Handle<UiImage>(&knob);
    s.minValue = minValue;
    s.maxValue = maxValue;
    // Comes last, so the value is applied with the parts and the range already in place.
    s.setValueWithoutNotify(value);
    return s;
}

Dropdown& dropdown(GameObject& parent, std::string name, std::vector<std::string> options) {
    const Theme& th = theme();
    GameObject& g = widget(parent, std::move(name), Vec2(300, th.controlHeight));
    face(g, th.face, true);
    auto& d = g.addComponent<Dropdown>();
    // The right inset of 44 keeps long captions clear of the arrow, which is 20 wide and placed 24
    // in from the right edge.
    Text& caption = insetLabel(g, "Label", "", th.text, TextAnchor::MiddleLeft, th.textInset, 44);
    UiImage& arrow = image(g, "Arrow", arrowDownSprite(), th.text);
    // Lets a press on the arrow through to the drop-down's own face.
    arrow.raycastTarget = false;
    rectOf(arrow).place(Vec2(1, 0.5f), Vec2(20, 20), Vec2(-24, 0));
    d.captionText = Handle<Text>(&caption);
    // Rows in the opened list are as tall as the closed control: three visible rows take 3 * 56 +
    // 12 = 180 units, the 12 being the list's top and bottom insets.
    d.itemHeight = th.controlHeight;
    d.options = std::move(options);
    d.refreshShownValue();
    return d;
}

ScrollRect& scrollView(GameObject& parent, std::string name, ScrollAxis axis, float spacing) {
    const Theme& th = theme();
    GameObject& g = widget(parent, std::move(name), Vec2(300, 400));
    face(g, th.surface, false);
    auto& scroll = g.addComponent<ScrollRect>();
    GameObject& viewport = widget(g, "Viewport", Vec2(0, 0));
    rectOf(viewport).stretch(6, 6, 6, 6);
    viewport.addComponent<RectMask>();
    GameObject& content = widget(viewport, "Content", Vec2(0, 0));
    auto& crt = rectOf(content);
    // Only the scrolling axis is fitted to the children. The other keeps a size delta of 0 between
    // spread anchors, so it follows the viewport.
    auto& fitter = content.addComponent<ContentSizeFitter>();
    if (axis == ScrollAxis::Vertical) {
        // Full width, from the top, as tall as its rows.
        crt.anchorMin = Vec2(0, 1);
        crt.anchorMax = Vec2(1, 1);
        // The pivot lies on the top edge, so content growing from 400 to 900 units adds its 500 at
        // the bottom and the first row stays put. The horizontal case does the same from the left
        // edge.
        crt.pivot = Vec2(0.5f, 1);
        auto& column = content.addComponent<VerticalLayoutGroup>();
        column.spacing = spacing;
        fitter.verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        scroll.vertical = true;
        scroll.horizontal = false;
    } else {
        // Full height, from the left, as wide as its entries.
        crt.anchorMin = Vec2(0, 0);
        crt.anchorMax = Vec2(0, 1);
        crt.pivot = Vec2(0, 0.5f);
        auto& row = content.addComponent<HorizontalLayoutGroup>();
        row.spacing = spacing;
        fitter.horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
        scroll.vertical = false;
        scroll.horizontal = true;
    }
    scroll.viewport = Handle<GameObject>(&viewport);
    scroll.content = Handle<GameObject>(&content);
    return scroll;
}

UiImage& progressRing(GameObject& parent, std::string name, Vec4 color) {
    UiImage& ring = image(parent, std::move(name), ringSprite(), color);
    ring.fillMethod = UiImage::FillMethod::Radial360;
    ring.fillOrigin = 2;  // from the top
    ring.fillClockwise = true;
    // Leaves presses to whatever lies beneath, so a ring can be laid over a control.
    ring.raycastTarget = false;
    return ring;
}

}  // namespace engine::ui
