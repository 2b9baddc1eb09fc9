#pragma once
// The catalogue screens' widgets, on top of the engine's standard widgets (platform/engine/ui_kit.h):
// the same builders with the screens' colours and centred labels, buttons that open a screen, the
// bars at the top and the bottom, and the play-count icon. Screen builders use these so that the
// screens share one look and one place says how a widget is made.
//
// Sizes and positions are canvas units at the 576 x 1024 reference; y grows upwards. Every builder
// gives its widget a RectTransform; place it with place() or stretch(). Threads: frame-loop thread
// (screen builders).
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/engine/ui_kit.h"

namespace content::kit {

struct Palette {
    engine::Vec4 background{0.94f, 0.95f, 0.97f, 1};
    engine::Vec4 surface{1, 1, 1, 1};  // cards, bars
    engine::Vec4 text = engine::ui::theme().text;
    engine::Vec4 mutedText = engine::ui::theme().mutedText;
    engine::Vec4 accent = engine::ui::theme().accent;
    engine::Vec4 accentText = engine::ui::theme().accentText;
    engine::Vec4 face{0.91f, 0.92f, 0.95f, 1};  // plain tiles of information
    engine::Vec4 badge{0.08f, 0.09f, 0.11f, 0.78f};
    engine::Vec4 track = engine::ui::theme().track;
};
const Palette& palette();

inline constexpr int kTitleSize = 30;
inline constexpr int kBodySize = 22;
inline constexpr int kSmallSize = 20;
inline constexpr float kBarHeight = 96;      // the top and the bottom bar
inline constexpr float kControlHeight = 64;  // a finger's target

using ButtonStyle = engine::ui::ButtonStyle;

// A point anchor (0..1 of the parent on each axis) with the pivot there, the size, and an offset.
engine::RectTransform& place(engine::GameObject& object, engine::Vec2 anchor, engine::Vec2 size,
                             engine::Vec2 position = {0, 0});
// Spans the parent with insets from its edges.
engine::RectTransform& stretch(engine::GameObject& object, float left = 0, float bottom = 0, float right = 0,
                               float top = 0);

// A canvas over the whole screen, scaled from the 576 x 1024 reference, last among the roots.
engine::GameObject& canvas(engine::Scene& scene, std::string name = "Canvas", int sortingOrder = 0);
// The screens' background: a square panel of the background colour over the whole canvas, first
// under everything built after it.
void background(engine::GameObject& canvas);
engine::GameObject& object(engine::GameObject& parent, std::string name);
// A panel; rounded unless square (backgrounds and bars).
enum class Corners { Rounded, Square };
engine::UiImage& panel(engine::GameObject& parent, std::string name, engine::Vec4 colour = palette().surface,
                       Corners corners = Corners::Rounded);
engine::UiImage& image(engine::GameObject& parent, std::string name, std::shared_ptr<const engine::Sprite> sprite,
                       engine::Vec4 colour = engine::Vec4(1));
// Centred; long text wraps inside the label's rectangle.
engine::Text& label(engine::GameObject& parent, std::string name, std::string text, int fontSize = kBodySize,
                    engine::Vec4 colour = palette().text);
// [Image, Button] > "Text".
engine::Button& button(engine::GameObject& parent, std::string name, std::string caption,
                       ButtonStyle style = ButtonStyle::Plain);
// A button that opens the screen `screen` when pressed.
engine::Button& screenButton(engine::GameObject& parent, std::string name, std::string caption, std::string screen,
                             ButtonStyle style = ButtonStyle::Plain);
// [Slider] > "Background", "Fill Area" > "Fill", "Handle Slide Area" > "Handle" (the handle hidden:
// a progress bar, not a control).
engine::Slider& progressBar(engine::GameObject& parent, std::string name, float minValue, float maxValue);
// A ring filled radially from the top as its fillAmount grows (spinners, progress).
engine::UiImage& progressRing(engine::GameObject& parent, std::string name, engine::Vec4 colour = palette().accent);

// Presses the button on its object when Escape (a desktop's back key; Android's back arrives as
// it too) goes down while the button is shown and can be pressed. A focused text field takes
// Escape itself, so leaving a field never also leaves the screen.
class PressOnEscape : public engine::Component {
public:
    const char* typeName() const override { return "PressOnEscape"; }
    void update() override;
};

// The bar across the top: a title, and a "Back" button to backScreen unless it is empty (Escape
// presses it too).
engine::GameObject& topBar(engine::GameObject& canvas, const std::string& title, const std::string& backScreen);
// The bar across the bottom that moves between the app's main places.
// The tab whose screen is currentScreen shows that it is the place the player is in (accent text
// and border); a screen that is no tab's passes an empty name.
engine::GameObject& bottomBar(engine::GameObject& canvas, std::string_view currentScreen);

// A small right-pointing triangle, white (tint it with the image colour), made once and shared.
std::shared_ptr<const engine::Sprite> playSprite();

}  // namespace content::kit
