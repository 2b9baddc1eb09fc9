/*
 * Builds the sign-in prompt as one canvas object in the active scene and later destroys it through
 * the handle given back. Backdrop and card hang under that root, and the texts and button under
 * the card, so removing the root takes the whole prompt away. The caller keeps the handle, as
 * nothing here remembers the panel.
 */
#include "platform/sign_in/sign_in_panel.h"

#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_kit.h"

namespace platform::sign_in {

namespace ui = engine::ui;
using engine::GameObject;

engine::Handle<GameObject> showSignInPanel(engine::Engine& engine, std::function<void()> onCancel) {
    engine::Scene* s = engine.activeScene();
    if (!s) return {};
    GameObject& root = ui::canvas(*s, "SignInPrompt", 900);
    // A backdrop that shields the screen beneath from presses.
    ui::rectOf(ui::panel(root, "SignInBackdrop", {0.05f, 0.07f, 0.1f, 0.7f})).stretch();
    engine::UiImage& card = ui::panel(root, "SignInCard", ui::theme().face);
    ui::rectOf(card).place({0.5f, 0.5f}, {480, 260}, {0, 40});
    engine::Text& title = ui::label(card.gameObject(), "SignInTitle", "Sign in with your browser", ui::theme().titleSize,
                                    engine::TextAnchor::MiddleCenter);
    ui::rectOf(title).place({0.5f, 1}, {0.5f, 1}, {440, 56}, {0, -20});
    engine::Text& hint = ui::label(card.gameObject(), "SignInHint", "Finish signing in in the browser window.",
                                   ui::theme().smallSize, engine::TextAnchor::MiddleCenter);
    ui::rectOf(hint).place({0.5f, 0.5f}, {440, 48}, {0, 6});
    engine::Button& cancel = ui::button(card.gameObject(), "SignInCancelButton", "Cancel");
    ui::rectOf(cancel).place({0.5f, 0}, {0.5f, 0}, {180, ui::theme().controlHeight}, {0, 20});
    // A press only calls onCancel; the panel stays up until removeSignInPanel is called or its
    // scene goes.
    cancel.onClick.addListener(std::move(onCancel));
    return engine::Handle<GameObject>(&root);
}

void removeSignInPanel(engine::Engine& engine, const engine::Handle<GameObject>& panel) {
    GameObject* g = panel.get();
    engine::Scene* s = engine.activeScene();
    // A panel whose scene is no longer the active one is left to go with that scene, and a
    // repeated removal finds an empty handle and does nothing.
    if (g && s && g->scene() == s) s->destroy(*g);
}

}  // namespace platform::sign_in
