#include "content/screens/screen_kit.h"

#include <cmath>

#include "content/screen_list.h"

namespace content::kit {

using engine::GameObject;
using engine::Vec2;
using engine::Vec4;

const Palette& palette() {
    static const Palette p;
    return p;
}

engine::RectTransform& rectOf(GameObject& object) {
    if (auto* r = object.getComponent<engine::RectTransform>()) return *r;
    return object.addComponent<engine::RectTransform>();
}

engine::RectTransform& place(GameObject& object, Vec2 anchor, Vec2 size, Vec2 position) {
    auto& r = rectOf(object);
    r.anchorMin = r.anchorMax = r.pivot = anchor;
    r.sizeDelta = size;
    r.anchoredPosition = position;
    return r;
}

engine::RectTransform& stretch(GameObject& object, float left, float bottom, float right, float top) {
    auto& r = rectOf(object);
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.pivot = {0.5f, 0.5f};
    r.sizeDelta = {-(left + right), -(bottom + top)};
    r.anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
    return r;
}

namespace {

GameObject& child(GameObject& parent, std::string name) {
    GameObject& g = parent.scene()->createObject(std::move(name), &parent);
    rectOf(g);
    return g;
}

}  // namespace

GameObject& canvas(engine::Scene& scene, std::string name, int sortingOrder) {
    GameObject& g = scene.createObject(std::move(name));
    g.addComponent<engine::Canvas>().sortingOrder = sortingOrder;
    stretch(g);
    return g;
}

GameObject& object(GameObject& parent, std::string name) { return child(parent, std::move(name)); }

engine::UiImage& panel(GameObject& parent, std::string name, Vec4 colour) {
    auto& img = child(parent, std::move(name)).addComponent<engine::UiImage>();
    img.color = colour;
    return img;
}

engine::UiImage& image(GameObject& parent, std::string name, std::shared_ptr<const engine::Sprite> sprite, Vec4 colour) {
    auto& img = child(parent, std::move(name)).addComponent<engine::UiImage>();
    img.sprite = std::move(sprite);
    img.color = colour;
    return img;
}

engine::Text& label(GameObject& parent, std::string name, std::string text, int fontSize, Vec4 colour) {
    auto& t = child(parent, std::move(name)).addComponent<engine::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.color = colour;
    return t;
}

engine::Button& button(GameObject& parent, std::string name, std::string caption, ButtonStyle style) {
    GameObject& g = child(parent, std::move(name));
    g.addComponent<engine::UiImage>().color = style == ButtonStyle::Accent ? palette().accent : palette().face;
    auto& b = g.addComponent<engine::Button>();
    stretch(label(g, "Text", std::move(caption), kBodySize,
                  style == ButtonStyle::Accent ? palette().accentText : palette().text)
                .gameObject());
    return b;
}

engine::Button& screenButton(GameObject& parent, std::string name, std::string caption, std::string screen,
                             ButtonStyle style) {
    engine::Button& b = button(parent, std::move(name), std::move(caption), style);
    b.onClick.addListener([self = engine::Handle<engine::Button>(&b), screen = std::move(screen)] {
        if (engine::Button* pressed = self.get()) pressed->engine().loadScreen(screen);
    });
    return b;
}

engine::Slider& slider(GameObject& parent, std::string name, float minValue, float maxValue) {
    GameObject& g = child(parent, std::move(name));
    auto& s = g.addComponent<engine::Slider>();
    s.minValue = minValue;
    s.maxValue = maxValue;
    stretch(panel(g, "Background", palette().track).gameObject());
    GameObject& area = object(g, "Fill Area");
    stretch(area);
    stretch(panel(area, "Fill", palette().accent).gameObject());
    return s;
}

engine::UiImage& progressRing(GameObject& parent, std::string name, Vec4 colour) {
    return image(parent, std::move(name), ringSprite(), colour);
}

GameObject& topBar(GameObject& canvas, const std::string& title, const std::string& backScreen) {
    GameObject& bar = panel(canvas, "TopBar").gameObject();
    place(bar, {0.5f, 1}, {576, kBarHeight});
    auto& heading = label(bar, "Title", title, kTitleSize);
    place(heading.gameObject(), {0.5f, 0.5f}, {320, kBarHeight});
    if (!backScreen.empty())
        place(screenButton(bar, "BackButton", "Back", backScreen).gameObject(), {0, 0.5f}, {112, kControlHeight}, {16, 0});
    return bar;
}

GameObject& bottomBar(GameObject& canvas) {
    GameObject& bar = panel(canvas, "BottomBar").gameObject();
    place(bar, {0.5f, 0}, {576, kBarHeight});
    struct Entry {
        const char* name;
        const char* caption;
        const char* screen;
    };
    const Entry entries[] = {
        {"GamesTab", "Games", kHubScreen},
        {"CreateTab", "Create", kEditorScreen},
        {"MyGamesTab", "My games", kMyGamesScreen},
        {"SavedTab", "Saved", kSavedScenesScreen},
        {"ProfileTab", "Profile", kProfileScreen},
    };
    const float width = 576.0f / static_cast<float>(std::size(entries));
    for (size_t i = 0; i < std::size(entries); ++i) {
        const ButtonStyle style = std::string(entries[i].name) == "CreateTab" ? ButtonStyle::Accent : ButtonStyle::Plain;
        auto& b = screenButton(bar, entries[i].name, entries[i].caption, entries[i].screen, style);
        place(b.gameObject(), {0, 0.5f}, {width - 8, kControlHeight}, {4 + width * static_cast<float>(i), 0});
    }
    return bar;
}

namespace {

// A white picture of side x side pixels whose alpha is coverage(u, v) at each pixel centre.
template <class Coverage>
std::shared_ptr<const engine::Sprite> drawn(std::string name, int side, Coverage coverage) {
    engine::Image img = engine::Image::filled(side, side, Vec4(1, 1, 1, 0));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(side);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(side);
            const float a = std::clamp(coverage(u, v), 0.0f, 1.0f);
            img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)) * 4 + 3] =
                static_cast<uint8_t>(std::lround(a * 255));
        }
    return std::make_shared<const engine::Sprite>(
        engine::Sprite{std::move(name), std::make_shared<const engine::Image>(std::move(img))});
}

}  // namespace

std::shared_ptr<const engine::Sprite> ringSprite() {
    static const auto sprite = drawn("Ring", 128, [](float u, float v) {
        const float r = std::hypot(u - 0.5f, v - 0.5f) * 128;
        return std::min(r - 44, 62 - r) + 0.5f;  // 18 pixels wide, edges smoothed over one pixel
    });
    return sprite;
}

std::shared_ptr<const engine::Sprite> playSprite() {
    static const auto sprite = drawn("Play", 64, [](float u, float v) {
        // A triangle pointing right, inside the square with a margin.
        const float x = u * 64, y = v * 64;
        const float left = x - 16, top = (y - 12) - (x - 16) * 0.5f, bottom = (52 - y) - (x - 16) * 0.5f;
        return std::min({left, top, bottom}) + 0.5f;
    });
    return sprite;
}

}  // namespace content::kit
