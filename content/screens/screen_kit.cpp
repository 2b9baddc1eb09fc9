/*
 * Gives the screens one set of building blocks: thin wrappers over engine::ui that fix colours and
 * alignment, and larger pieces made from them. The top and bottom bars are panels filled with
 * screenButton, which ties a press to loading a named screen, so navigation runs through the
 * engine of the pressed button. The palette and the play sprite are made on first use and shared
 * from then on.
 */
#include "content/screens/screen_kit.h"

#include <algorithm>
#include <cmath>

#include "content/screen_list.h"
#include "editor/components/buttons_manager.h"

namespace content::kit {

using engine::GameObject;
using engine::Vec2;
using engine::Vec4;
namespace ui = engine::ui;

const Palette& palette() {
    // Made on the first call and kept until the program ends, so the returned reference may be
    // held.
    static const Palette p;
    return p;
}

engine::RectTransform& place(GameObject& object, Vec2 anchor, Vec2 size, Vec2 position) {
    auto& r = ui::rectOf(object);
    r.place(anchor, size, position);
    return r;
}

engine::RectTransform& stretch(GameObject& object, float left, float bottom, float right, float top) {
    auto& r = ui::rectOf(object);
    r.stretch(left, bottom, right, top);
    return r;
}

GameObject& canvas(engine::Scene& scene, std::string name, int sortingOrder) {
    return ui::canvas(scene, std::move(name), sortingOrder);
}

GameObject& object(GameObject& parent, std::string name) { return ui::object(parent, std::move(name)); }

engine::UiImage& panel(GameObject& parent, std::string name, Vec4 colour, Corners corners) {
    engine::UiImage& img = ui::panel(parent, std::move(name), colour);
    // The rounding comes with ui::panel, so square corners are made by clearing the radius
    // afterwards.
    if (corners == Corners::Square) img.cornerRadius = 0;
    return img;
}

engine::UiImage& image(GameObject& parent, std::string name, std::shared_ptr<const engine::Sprite> sprite, Vec4 colour) {
    return ui::image(parent, std::move(name), std::move(sprite), colour);
}

engine::Text& label(GameObject& parent, std::string name, std::string text, int fontSize, Vec4 colour) {
    engine::Text& t = ui::label(parent, std::move(name), std::move(text), fontSize, engine::TextAnchor::MiddleCenter);
    t.color = colour;
    return t;
}

engine::Button& button(GameObject& parent, std::string name, std::string caption, ButtonStyle style) {
    return ui::button(parent, std::move(name), std::move(caption), style);
}

engine::Button& screenButton(GameObject& parent, std::string name, std::string caption, std::string screen,
                             ButtonStyle style) {
    engine::Button& b = kit::button(parent, std::move(name), std::move(caption), style);
    // The button captures a handle to itself and reaches the engine at the moment of the press.
    // The screen's name is moved into the listener, which keeps its own copy.
    b.onClick.addListener([self = engine::Handle<engine::Button>(&b), screen = std::move(screen)] {
        if (engine::Button* pressed = self.get()) pressed->engine().loadScreen(screen);
    });
    return b;
}

engine::Slider& progressBar(GameObject& parent, std::string name, float minValue, float maxValue) {
    // The slider starts at its minimum. Turning off interaction keeps a person from dragging the
    // progress, and hiding the handle removes the hint that they could; the handle is tested
    // because a slider may have none.
    engine::Slider& s = ui::slider(parent, std::move(name), minValue, maxValue, minValue);
    s.interactable = false;
    if (engine::RectTransform* handle = s.handleRect.get()) handle->gameObject().setActive(false);
    return s;
}

engine::UiImage& progressRing(GameObject& parent, std::string name, Vec4 colour) {
    return ui::progressRing(parent, std::move(name), colour);
}

void background(GameObject& canvas) {
    stretch(panel(canvas, "Background", palette().background, Corners::Square).gameObject());
}

GameObject& topBar(GameObject& canvas, const std::string& title, const std::string& backScreen) {
    GameObject& bar = panel(canvas, "TopBar", palette().surface, Corners::Square).gameObject();
    place(bar, {0.5f, 1}, {576, kBarHeight});
    auto& heading = label(bar, "Title", title, kTitleSize);
    heading.fontStyle = engine::FontStyle::Bold;
    place(heading.gameObject(), {0.5f, 0.5f}, {300, kBarHeight});
    // An empty back screen means no Back button and no Escape key either, since the key's
    // component sits on that button. In the bar of 576, Back covers 16 to 128 and the title 138 to
    // 438, so a wider title would run into it.
    if (!backScreen.empty()) {
        GameObject& back = screenButton(bar, "BackButton", "Back", backScreen).gameObject();
        place(back, {0, 0.5f}, {112, kControlHeight}, {16, 0});
        back.addComponent<PressOnEscape>();
    }
    return bar;
}

// Looks for the key each frame and presses the button on the same object. The button's state is
// tested here because press() is called directly: Escape should do nothing while the button is
// hidden, disabled or not interactable.
void PressOnEscape::update() {
    if (!input().getKeyDown(engine::Key::Escape)) return;
    engine::Button* button = gameObject().getComponent<engine::Button>();
    if (button && button->isActiveAndEnabled() && button->interactable) button->press();
}

GameObject& bottomBar(GameObject& canvas, std::string_view currentScreen) {
    GameObject& bar = panel(canvas, "BottomBar", palette().surface, Corners::Square).gameObject();
    place(bar, {0.5f, 0}, {576, kBarHeight});
    struct Entry {
        const char* name;
        const char* caption;
        const char* screen;
    };
    const Entry entries[] = {
        {"GamesTab", "Games", kHubScreen},
        {"CreateTab", "Create", kEditorScreen},
        {"MyGamesTab", "Mine", kMyGamesScreen},
        {"SavedTab", "Saved", kSavedScenesScreen},
        {"ProfileTab", "Profile", kProfileScreen},
    };
    // Five entries share 576, which gives each a slot of 115.2. A tab is 8 narrower and starts 4
    // into its slot, so the last one runs from 464.8 to 572. Adding an entry narrows the others by
    // itself.
    const float width = 576.0f / static_cast<float>(std::size(entries));
    for (size_t i = 0; i < std::size(entries); ++i) {
        const ButtonStyle style = std::string(entries[i].name) == "CreateTab" ? ButtonStyle::Accent : ButtonStyle::Plain;
        auto& b = screenButton(bar, entries[i].name, entries[i].caption, entries[i].screen, style);
        // screenButton has already attached a listener that loads the named screen. For Create it
        // is removed before the ButtonsManager one is added, otherwise one press would ask for two
        // loads.
        if (std::string_view(entries[i].screen) == kEditorScreen) {
            // Create opens the screen at build index 1, the editor's place in the build order.
            b.onClick.removeAllListeners();
            auto& opener = b.gameObject().addComponent<ButtonsManager>();
            b.onClick.addListener([h = engine::Handle<ButtonsManager>(&opener)] { if (auto* m = h.get()) m->LoadGame(); });
        }
        // The mark is the accent colour on border and caption. Create has the accent style already
        // and is skipped, even when the editor is the current screen.
        if (currentScreen == entries[i].screen && style == ButtonStyle::Plain) {
            b.gameObject().getComponent<engine::UiImage>()->borderColor = palette().accent;
            engine::Text& caption = *b.gameObject().getComponentInChildren<engine::Text>();
            caption.color = palette().accent;
            caption.fontStyle = engine::FontStyle::Bold;
        }
        place(b.gameObject(), {0, 0.5f}, {width - 8, kControlHeight}, {4 + width * static_cast<float>(i), 0});
    }
    return bar;
}

std::shared_ptr<const engine::Sprite> playSprite() {
    // The lambda runs once, on the first call; later calls return the same shared sprite.
    static const auto sprite = [] {
        constexpr int side = 64;
        // The picture starts as fully transparent white and the loop writes the alpha bytes only,
        // so smoothed edges have no dark fringe and an image colour can tint the shape.
        engine::Image img = engine::Image::filled(side, side, Vec4(1, 1, 1, 0));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // A triangle pointing right inside the square with a margin, edges smoothed a pixel.
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                // The smallest of three distances, to the left, upper and lower edges, positive
                // inside the triangle with corners (16, 12), (16, 52) and (56, 32). For pixel x =
                // 36, y = 22 they are 20.5, 0.25 and 19.25; the smallest, 0.25, plus 0.5 gives an
                // alpha of 0.75, stored as 191. One pixel further up the smallest is -0.75, which
                // clamps to 0.
                const float inside = std::min({px - 16, (py - 12) - (px - 16) * 0.5f, (52 - py) - (px - 16) * 0.5f});
                const float a = std::clamp(inside + 0.5f, 0.0f, 1.0f);
                // Four bytes per pixel with alpha last: pixel (36, 22) is number 22 * 64 + 36 =
                // 1444, so its alpha is byte 5779.
                img.rgba[(static_cast<size_t>(y) * side + static_cast<size_t>(x)) * 4 + 3] =
                    static_cast<uint8_t>(std::lround(a * 255));
            }
        return std::make_shared<const engine::Sprite>(
            engine::Sprite{"Play", std::make_shared<const engine::Image>(std::move(img))});
    }();
    return sprite;
}

}  // namespace content::kit
