/*
 * Connects a component to the engine through its owner: accessors climb from object to scene to
 * engine, and tasks and delayed calls are handed to the scene with this component as their owner.
 */
#include "platform/engine/component.h"

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }

Scene& Component::scene() const {
    assert(owner_ && owner_->scene() && "component of an object outside any screen");
    return *owner_->scene();
}

Engine& Component::engine() const { return scene().engine(); }
Log& Component::log() const { return engine().log(); }
const Time& Component::time() const { return engine().time(); }
Input& Component::input() const { return engine().input(); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyPending_ && owner_ && owner_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    Scene* s = owner_ ? owner_->scene() : nullptr;
    // Without a loaded scene, an active object and a finished awake, only the flag changes and no
    // hook runs here.
    if (!s || !s->isLoaded() || !owner_->activeInHierarchy() || !awoken_) return;
    if (on && !enabledCalled_) {
        // Set before the hook runs, so a setEnabled(false) made inside onEnable still gets its
        // onDisable.
        enabledCalled_ = true;
        onEnable();
    } else if (!on && enabledCalled_) {
        enabledCalled_ = false;
        onDisable();
    }
}

bool Component::startTask(Task task) {
    // scene() asserts and dereferences, so a component outside a scene is turned away first and
    // its task dropped.
    if (!owner_ || !owner_->scene()) return false;
    return scene().startTask(*this, std::move(task));
}

void Component::stopAllTasks() {
    if (owner_ && owner_->scene()) scene().stopTasks(*this);
}

void Component::invoke(std::function<void()> fn, double delaySeconds) {
    // The rate of 0 marks a single call, which is why invokeRepeating requires a rate above 0.
    scene().addInvoke(*this, std::move(fn), delaySeconds, 0);
}

void Component::invokeRepeating(std::function<void()> fn, double delaySeconds, double rateSeconds) {
    assert(rateSeconds > 0);
    scene().addInvoke(*this, std::move(fn), delaySeconds, rateSeconds);
}

void Component::cancelInvokes() {
    if (owner_ && owner_->scene()) scene().cancelInvokes(*this);
}

}  // namespace engine
