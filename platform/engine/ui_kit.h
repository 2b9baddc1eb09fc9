#pragma once
// Builders of the standard widgets with the app's look, for screen authors. Each makes the
// objects a widget needs under `parent` (in a screen being built, a running screen, or a detached
// template: the parent decides) and returns its main component; place it with its RectTransform
// (`rectOf(x).place(...)` or `.stretch(...)`). Sizes are canvas units at the 576 x 1024
// reference; every builder gives a size a finger can hit (controls 56 tall) and text of at least
// 20 units.
//
//   GameObject& c = ui::canvas(scene);                              // Canvas + CanvasScaler
//   ui::rectOf(ui::panel(c, "TopBar")).place({0.5f, 1}, {0.5f, 1}, {576, 72}, {0, 0});
//   Button& save = ui::button(c, "Save", "Save");
//   InputField& name = ui::inputField(c, "SceneName", "Scene name");
//   ScrollRect& list = ui::scrollView(c, "ObjectsList", ui::ScrollAxis::Vertical);
//   ui::button(*list.content, "Row", "Cube");                         // rows stack in the content
//
// Widget parts are named and ordered as below, so app code can find them by name or index:
//   button:      [Image, Button] > "Text"
//   input field: [Image, InputField] > "Placeholder", "Text"
//   slider:      [Slider] > "Background", "Fill Area" > "Fill", "Handle Slide Area" > "Handle"
//   drop-down:   [Image, Dropdown] > "Label", "Arrow" (and "Dropdown List" while open)
//   scroll view: [Image, ScrollRect] > "Viewport" [RectMask] > "Content" [layout group, fitter]
//
// Threads: frame-loop thread (or any thread for detached templates no one else touches).
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace engine {
class Scene;
}

namespace engine::ui {

struct Theme {
    Vec4 text{0.11f, 0.12f, 0.14f, 1};
    Vec4 mutedText{0.52f, 0.55f, 0.60f, 1};   // placeholders, hints
    Vec4 surface{0.97f, 0.97f, 0.98f, 0.94f};  // panels
    Vec4 face{1, 1, 1, 1};                     // buttons, fields
    Vec4 border{0.70f, 0.73f, 0.78f, 1};
    Vec4 accent{0.15f, 0.44f, 0.92f, 1};
    Vec4 accentText{1, 1, 1, 1};
    Vec4 danger{0.78f, 0.16f, 0.13f, 1};  // what removes for good (Delete)
    Vec4 track{0.82f, 0.84f, 0.88f, 1};
    int bodySize = 22;
    int smallSize = 20;
    int titleSize = 30;
    float cornerRadius = 10;
    float borderWidth = 2;
    float controlHeight = 56;
    float textInset = 14;  // from a control's edge to its text
};
const Theme& theme();

enum class ButtonStyle { Plain, Accent };
enum class ScrollAxis { Vertical, Horizontal };

// The RectTransform of a widget's object (every builder adds one).
RectTransform& rectOf(const Component& widget);
RectTransform& rectOf(const GameObject& object);

// A top-level canvas scaled from the 576 x 1024 reference to the screen (the whole reference
// fits), as the last root of the screen.
GameObject& canvas(Scene& scene, std::string name = "Canvas", int sortingOrder = 0);
// An empty widget (RectTransform only), centred, 100 x 100.
GameObject& object(GameObject& parent, std::string name);
// A rounded panel (raycast target: it shields what is behind it).
UiImage& panel(GameObject& parent, std::string name, Vec4 color = theme().surface);
UiImage& image(GameObject& parent, std::string name, std::shared_ptr<const Sprite> sprite, Vec4 color = Vec4(1));
Text& label(GameObject& parent, std::string name, std::string text, int fontSize = theme().bodySize,
            TextAnchor alignment = TextAnchor::MiddleLeft);
Button& button(GameObject& parent, std::string name, std::string caption, ButtonStyle style = ButtonStyle::Plain);
InputField& inputField(GameObject& parent, std::string name, std::string placeholder);
Slider& slider(GameObject& parent, std::string name, float minValue = 0, float maxValue = 1, float value = 0);
Dropdown& dropdown(GameObject& parent, std::string name, std::vector<std::string> options);
// A scrolling list whose content stacks its children (a column or a row) and grows with them.
ScrollRect& scrollView(GameObject& parent, std::string name, ScrollAxis axis, float spacing = 8);
// A ring filled radially from the top, clockwise (progress, spinners): set its fillAmount.
UiImage& progressRing(GameObject& parent, std::string name, Vec4 color = theme().accent);

// Procedural pictures (white, tint them with the image colour), made once and shared.
std::shared_ptr<const Sprite> ringSprite();       // a ring, for progress rings
std::shared_ptr<const Sprite> arrowDownSprite();  // a small downward triangle

}  // namespace engine::ui
