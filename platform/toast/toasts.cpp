#include "platform/toast.h"

#include <mutex>

#include "platform/engine/ui_kit.h"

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
            // A canvas of its own above the screen's: a toast covers what lies under it.
            GameObject& root = engine::ui::canvas(*scene, kToastObjectName, 1000);
            root.setLevelSave(engine::LevelSave::NotListed);
            engine::UiImage& panel = engine::ui::panel(root, "Panel", {0.12f, 0.13f, 0.15f, 0.96f});
            panel.cornerRadius = 36;
            panel.raycastTarget = false;  // it lets taps through, as a toast does
            // Low on the screen, above where its main buttons usually sit.
            engine::ui::rectOf(panel).place({0.5f, 0.5f}, {500, 72}, {0, -300});
            engine::Text& t = engine::ui::label(panel.gameObject(), "Text", "", 22, engine::TextAnchor::MiddleCenter);
            engine::ui::rectOf(t).stretch(20, 0, 20, 0);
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
