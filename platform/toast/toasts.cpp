#include "platform/toast.h"

#include <mutex>

namespace platform::toast {
namespace {

using engine::GameObject;

// Ends its toast object once the toast's time has passed.
class ToastTimer : public engine::Component {
public:
    const char* typeName() const override { return "ToastTimer"; }
    double until = 0;  // unscaled time
    void update() override {
        if (time().unscaledTime() >= until) scene().destroy(gameObject());
    }
};

engine::RectTransform& rect(GameObject& g, engine::Vec2 size, engine::Vec2 position) {
    auto& r = g.addComponent<engine::RectTransform>();
    r.sizeDelta = size;
    r.anchoredPosition = position;
    return r;
}

}  // namespace

struct Toasts::State {
    engine::Engine* engine;
    std::mutex mutex;
    bool alive = true;  // false once Toasts is gone: queued requests do nothing
    engine::Handle<GameObject> toast;
    engine::Handle<engine::Text> label;

    // Frame-loop thread.
    void present(const std::string& text, Length length) {
        engine::Scene* scene = engine->activeScene();
        if (!scene) return;
        const double seconds = length == Length::Long ? kLongSeconds : kShortSeconds;
        if (!toast || toast->scene() != scene) {
            GameObject& root = scene->createObject(kToastObjectName);
            auto& canvas = root.addComponent<engine::Canvas>();
            canvas.sortingOrder = 1000;  // over the screen's own canvases
            rect(root, {576, 1024}, {0, 0});
            GameObject& panel = scene->createObject("Panel", &root);
            // Low on the screen, above where its main buttons usually sit.
            rect(panel, {500, 72}, {0, -300});
            panel.addComponent<engine::UiImage>().color = {0.12f, 0.13f, 0.15f, 1};
            GameObject& textObject = scene->createObject("Text", &panel);
            rect(textObject, {480, 64}, {0, 0});
            auto& t = textObject.addComponent<engine::Text>();
            t.fontSize = 22;
            t.color = {1, 1, 1, 1};
            root.addComponent<ToastTimer>();
            toast = engine::Handle<GameObject>(&root);
            label = engine::Handle<engine::Text>(&t);
        }
        label->text = text;
        toast->getComponent<ToastTimer>()->until = engine->time().unscaledTime() + seconds;
    }
};

Toasts::Toasts(engine::Engine& engine) : state_(std::make_shared<State>()) { state_->engine = &engine; }

Toasts::~Toasts() {
    std::lock_guard lock(state_->mutex);
    state_->alive = false;
}

void Toasts::show(std::string text, Length length) {
    runOnUiThread([state = state_, text = std::move(text), length] { state->present(text, length); });
}

void Toasts::runOnUiThread(std::function<void()> step) {
    std::lock_guard lock(state_->mutex);
    if (!state_->alive) return;
    state_->engine->mainThread().post([state = state_, step = std::move(step)] {
        {
            std::lock_guard guard(state->mutex);
            if (!state->alive) return;
        }
        step();
    });
}

std::string Toasts::showing() const {
    const GameObject* t = state_->toast.get();
    const engine::Text* l = state_->label.get();
    if (!t || !l || t->scene() != state_->engine->activeScene()) return {};
    return l->text;
}

}  // namespace platform::toast
