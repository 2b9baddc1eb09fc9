#include "platform/sign_in/sign_in_panel.h"

#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace platform::sign_in {
namespace {

using engine::GameObject;

GameObject& widget(engine::Scene& s, const char* name, GameObject& parent, engine::Vec2 size, engine::Vec2 at) {
    GameObject& g = s.createObject(name, &parent);
    auto& r = g.addComponent<engine::RectTransform>();
    r.sizeDelta = size;
    r.anchoredPosition = at;
    return g;
}

}  // namespace

engine::Handle<GameObject> showSignInPanel(engine::Engine& engine, std::function<void()> onCancel) {
    engine::Scene* s = engine.activeScene();
    if (!s) return {};
    GameObject& root = s->createObject("SignInPrompt");
    root.addComponent<engine::Canvas>().sortingOrder = 900;
    root.addComponent<engine::RectTransform>().sizeDelta = {576, 1024};
    // A full-screen backdrop that takes the presses meant for the screen beneath.
    GameObject& backdrop = widget(*s, "SignInBackdrop", root, {576, 1024}, {0, 0});
    backdrop.addComponent<engine::UiImage>().color = {0.05f, 0.07f, 0.1f, 0.85f};
    backdrop.addComponent<engine::Button>();
    GameObject& card = widget(*s, "SignInCard", root, {460, 260}, {0, 40});
    card.addComponent<engine::UiImage>().color = {0.96f, 0.97f, 0.98f, 1};
    GameObject& title = widget(*s, "SignInTitle", card, {420, 60}, {0, 70});
    auto& t = title.addComponent<engine::Text>();
    t.text = "Sign in with your browser";
    t.fontSize = 24;
    GameObject& hint = widget(*s, "SignInHint", card, {420, 60}, {0, 15});
    hint.addComponent<engine::Text>().text = "Finish signing in in the browser window.";
    GameObject& cancel = widget(*s, "SignInCancelButton", card, {160, 48}, {0, -70});
    cancel.addComponent<engine::UiImage>().color = {0.85f, 0.87f, 0.9f, 1};
    cancel.addComponent<engine::Button>().onClick.addListener(std::move(onCancel));
    GameObject& label = widget(*s, "Text", cancel, {160, 48}, {0, 0});
    label.addComponent<engine::Text>().text = "Cancel";
    return engine::Handle<GameObject>(&root);
}

void removeSignInPanel(engine::Engine& engine, const engine::Handle<GameObject>& panel) {
    GameObject* g = panel.get();
    engine::Scene* s = engine.activeScene();
    if (g && s && g->scene() == s) s->destroy(*g);
}

}  // namespace platform::sign_in
