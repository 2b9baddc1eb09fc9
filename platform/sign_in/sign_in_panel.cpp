/*
 * Builds and removes the prompt that covers the screen while a sign-in goes on in the browser.
 * Without an address it is a short notice with a Cancel button; with one it shows the address for
 * copying by hand. The panel only reports presses through the callbacks it is given and does not
 * end the sign-in itself. The caller keeps the returned handle and passes it back to have the
 * panel taken down.
 */
#include "platform/sign_in/sign_in_panel.h"

#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_kit.h"

namespace platform::sign_in {

namespace ui = engine::ui;
using engine::GameObject;

engine::Handle<GameObject> showSignInPanel(engine::Engine& engine, std::function<void()> onCancel,
                                           std::optional<AddressToOpen> address) {
    engine::Scene* s = engine.activeScene();
    // With no active scene nothing is shown and the callback is dropped; the empty handle is
    // accepted by removeSignInPanel().
    if (!s) return {};
    GameObject& root = ui::canvas(*s, "SignInPrompt", 900);
    root.setLevelSave(engine::LevelSave::NotListed);
    // A backdrop that shields the screen beneath from presses.
    ui::rectOf(ui::panel(root, "SignInBackdrop", {0.05f, 0.07f, 0.1f, 0.7f})).stretch();
    engine::UiImage& card = ui::panel(root, "SignInCard", ui::theme().face);
    GameObject& c = card.gameObject();
    const float row = ui::theme().controlHeight;
    // The plain notice returns from inside this branch, so onCancel is moved only once on either
    // path.
    if (!address) {
        ui::rectOf(card).place({0.5f, 0.5f}, {480, 260}, {0, 40});
        engine::Text& title = ui::label(c, "SignInTitle", "Sign in with your browser", ui::theme().titleSize,
                                        engine::TextAnchor::MiddleCenter);
        ui::rectOf(title).place({0.5f, 1}, {0.5f, 1}, {440, 56}, {0, -20});
        engine::Text& hint = ui::label(c, "SignInHint", "Finish signing in in the browser window.", ui::theme().smallSize,
                                       engine::TextAnchor::MiddleCenter);
        ui::rectOf(hint).place({0.5f, 0.5f}, {440, 48}, {0, 6});
        engine::Button& cancel = ui::button(c, "SignInCancelButton", "Cancel");
        ui::rectOf(cancel).place({0.5f, 0}, {0.5f, 0}, {180, row}, {0, 20});
        cancel.onClick.addListener(std::move(onCancel));
        return engine::Handle<GameObject>(&root);
    }
    ui::rectOf(card).place({0.5f, 0.5f}, {520, 320}, {0, 40});
    engine::Text& title = ui::label(c, "SignInTitle", "Open this address in a browser", ui::theme().titleSize,
                                    engine::TextAnchor::MiddleCenter);
    ui::rectOf(title).place({0.5f, 1}, {0.5f, 1}, {480, 56}, {0, -16});
    engine::Text& hint = ui::label(c, "SignInHint",
                                   "The browser could not be opened from here. Copy the address into a browser and "
                                   "sign in there; this app goes on when you are done.",
                                   ui::theme().smallSize, engine::TextAnchor::MiddleCenter);
    // The longer text needs wrapping to stay inside its 480-wide box.
    hint.horizontalOverflow = engine::Text::HorizontalOverflow::Wrap;
    ui::rectOf(hint).place({0.5f, 1}, {0.5f, 1}, {480, 84}, {0, -76});
    // A field, so the address can be taken in and selected; what is typed into it is not used.
    engine::InputField& field = ui::inputField(c, "SignInAddress", "");
    field.setText(address->url);
    ui::rectOf(field).place({0.5f, 1}, {0.5f, 1}, {480, row}, {0, -172});
    engine::Button& cancel = ui::button(c, "SignInCancelButton", "Cancel");
    cancel.onClick.addListener(std::move(onCancel));
    // Copying is optional. With it, two 200-wide buttons sit 110 to either side of the centre,
    // leaving a gap of 20; without it, Cancel is centred.
    if (address->copyText) {
        ui::rectOf(cancel).place({0.5f, 0}, {0.5f, 0}, {200, row}, {-110, 20});
        engine::Button& copy = ui::button(c, "SignInCopyButton", "Copy address", ui::ButtonStyle::Accent);
        ui::rectOf(copy).place({0.5f, 0}, {0.5f, 0}, {200, row}, {110, 20});
        engine::Log& log = engine.log();
        // The address and the copy function are captured by value because the parameter ends with
        // this call, long before a press. The log is held by reference and must outlive the
        // button; the hint is held by handle and looked up at each press.
        copy.onClick.addListener([url = address->url, copyText = address->copyText, &log,
                                  h = engine::Handle<engine::Text>(&hint)] {
            const auto copied = copyText(url);
            if (!copied) log.warning("the sign-in address could not be copied: " + copied.error().message);
            // A failed copy is not fatal: the hint then points the person to the address field,
            // which can still be selected.
            if (engine::Text* t = h.get())
                t->text = copied ? "The address is copied. Paste it into a browser and sign in there."
                                 : "Copying did not work here; select the address and copy it.";
        });
    } else {
        ui::rectOf(cancel).place({0.5f, 0}, {0.5f, 0}, {200, row}, {0, 20});
    }
    return engine::Handle<GameObject>(&root);
}

void removeSignInPanel(engine::Engine& engine, const engine::Handle<GameObject>& panel) {
    GameObject* g = panel.get();
    engine::Scene* s = engine.activeScene();
    // Destroys the panel only if it still exists and belongs to the active scene. An empty handle
    // or a panel from another scene is left alone, so callers need not check whether one was ever
    // shown.
    if (g && s && g->scene() == s) s->destroy(*g);
}

}  // namespace platform::sign_in
