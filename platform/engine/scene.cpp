#include "platform/engine/scene.h"

#include <algorithm>
#include <exception>

#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"

namespace engine {

Scene::Scene(Engine& engine, std::string name, int buildIndex)
    : engine_(engine), name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() { destroyAll(); }

GameObject& Scene::createObject(std::string name, GameObject* parent) {
    return adopt(GameObject::create(std::move(name)), parent);
}

GameObject& Scene::adopt(std::unique_ptr<GameObject> object, GameObject* parent) {
    GameObject& g = *object;
    if (parent) {
        assert(parent->scene() == this);
        parent->adoptChild(std::move(object));
    } else {
        object->setSceneRecursive(this);
        roots_.push_back(std::move(object));
    }
    // Components were attached while detached; register them now, in hierarchy order.
    std::vector<Handle<Component>> added;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        for (auto& c : o.components_) added.emplace_back(c.get());
        for (auto& ch : o.children_) collect(*ch);
    };
    collect(g);
    for (auto& h : added)
        if (Component* c = h.get()) componentAttached(*c);
    return g;
}

GameObject& Scene::instantiate(const GameObject& original, GameObject* parent) {
    return adopt(original.cloneTree(), parent);
}

void Scene::destroy(GameObject& object) {
    if (object.destroyPending_) return;
    object.destroyPending_ = true;
    destroyObjects_.emplace_back(&object);
}

void Scene::destroy(Component& component) {
    if (component.destroyPending_) return;
    component.destroyPending_ = true;
    destroyComponents_.emplace_back(&component);
}

std::vector<GameObject*> Scene::rootObjects() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (auto& r : roots_) out.push_back(r.get());
    return out;
}

void Scene::forEachObject(const std::function<void(GameObject&)>& fn) const {
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        fn(g);
        for (auto& c : g.children_) walk(*c);
    };
    for (auto& r : roots_) walk(*r);
}

GameObject* Scene::find(std::string_view name) const {
    GameObject* found = nullptr;
    forEachObject([&](GameObject& g) {
        if (!found && g.name() == name && g.activeInHierarchy()) found = &g;
    });
    return found;
}

GameObject* Scene::findWithTag(std::string_view tag) const {
    auto all = findAllWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> Scene::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    forEachObject([&](GameObject& g) {
        if (g.tag() == tag && g.activeInHierarchy()) out.push_back(&g);
    });
    return out;
}

// ---- component lifecycle ----

void Scene::componentAttached(Component& c) {
    if (c.hooks_ != 0) ticking_.emplace_back(&c);
    pendingStart_.emplace_back(&c);
    if (loaded_ && c.owner_->activeInHierarchy()) wake(c);
}

void Scene::wake(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        c.awake();
    }
    enableIfActive(c);
}

void Scene::enableIfActive(Component& c) {
    if (c.enabled_ && !c.enabledCalled_ && !c.destroyPending_ && c.owner_->activeInHierarchy()) {
        c.enabledCalled_ = true;
        c.onEnable();
    }
}

void Scene::finishLoading() {
    if (loaded_) return;
    loaded_ = true;
    std::vector<Handle<Component>> all;
    forEachObject([&](GameObject& g) {
        if (!g.activeInHierarchy()) return;
        for (auto& c : g.components_) all.emplace_back(c.get());
    });
    for (auto& h : all)
        if (Component* c = h.get(); c && c->owner_->activeInHierarchy()) wake(*c);
}

void Scene::objectActivated(GameObject& g) {
    std::vector<Handle<Component>> list;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        if (!o.activeSelf_) return;
        for (auto& c : o.components_) list.emplace_back(c.get());
        for (auto& ch : o.children_) collect(*ch);
    };
    collect(g);
    for (auto& h : list)
        if (Component* c = h.get(); c && c->owner_->activeInHierarchy()) wake(*c);
}

void Scene::objectDeactivated(GameObject& g) {
    std::vector<Handle<Component>> list;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        for (auto& c : o.components_) list.emplace_back(c.get());
        for (auto& ch : o.children_) collect(*ch);
    };
    collect(g);
    for (auto& h : list)
        if (Component* c = h.get()) switchOff(*c);
}

void Scene::switchOff(Component& c) {
    stopTasks(c);
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.onDisable();
    }
}

template <class Fn>
void Scene::forEachTicking(uint32_t hook, Fn fn) {
    const size_t n = ticking_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = ticking_[i].get();
        if (c && (c->hooks_ & hook) && c->started_ && c->isActiveAndEnabled()) fn(*c);
    }
}

void Scene::runFixedUpdate() {
    forEachTicking(kHookFixedUpdate, [](Component& c) { c.fixedUpdate(); });
}

void Scene::runStarts() {
    std::vector<Handle<Component>> batch;
    batch.swap(pendingStart_);
    for (auto& h : batch) {
        Component* c = h.get();
        if (!c || c->started_) continue;
        if (!c->awoken_ || !c->isActiveAndEnabled()) {
            pendingStart_.push_back(h);  // starts once it is active and enabled
            continue;
        }
        c->started_ = true;
        c->start();
    }
}

void Scene::runUpdate() {
    forEachTicking(kHookUpdate, [](Component& c) { c.update(); });
}

void Scene::runLateUpdate() {
    forEachTicking(kHookLateUpdate, [](Component& c) { c.lateUpdate(); });
}

void Scene::runOnGui(Gui& gui) {
    forEachTicking(kHookOnGui, [&](Component& c) { c.onGui(gui); });
}

void Scene::runPointer(GameObject& target, const PointerEvent& e, int kind) {
    std::vector<Handle<Component>> list;
    for (auto& c : target.components_)
        if (c->hooks_ & kHookPointer) list.emplace_back(c.get());
    for (auto& h : list) {
        Component* c = h.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        switch (static_cast<PointerKind>(kind)) {
            case PointerKind::Down: c->onPointerDown(e); break;
            case PointerKind::Drag: c->onPointerDrag(e); break;
            case PointerKind::Up: c->onPointerUp(e); break;
            case PointerKind::Click: c->onPointerClick(e); break;
            case PointerKind::BeginDrag: c->onBeginDrag(e); break;
            case PointerKind::EndDrag: c->onEndDrag(e); break;
        }
    }
}

// ---- frame tasks and scheduled calls ----

void Scene::logTaskError(const Component& owner, std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        engine_.log().error(std::string("Frame task of '") + owner.typeName() + "' failed: " + e.what());
    } catch (...) {
        engine_.log().error(std::string("Frame task of '") + owner.typeName() + "' failed");
    }
}

bool Scene::startTask(Component& owner, Task task) {
    if (!task.valid()) return true;
    if (task.done()) {  // ran to completion at once
        logTaskError(owner, task.error());
        return true;
    }
    if (!owner.owner_->activeInHierarchy() || owner.destroyPending_) {
        engine_.log().warning("Frame task couldn't be started because the object '" + owner.owner_->name() +
                              "' is inactive");
        return false;
    }
    auto h = task.release();
    detail::armTask(h, taskClock());
    tasks_.push_back({Handle<Component>(&owner), h});
    return true;
}

void Scene::stopTasks(const Component& owner) {
    const Handle<Component> h(&owner);
    for (auto& t : tasks_)
        if (t.owner == h) t.owner.reset();  // reaped after the current pass
    for (auto& inv : invokes_)
        if (inv.owner == h) inv.cancelled = true;
    if (taskDepth_ == 0) reapTasks();
}

void Scene::cancelInvokes(const Component& owner) {
    const Handle<Component> h(&owner);
    for (auto& inv : invokes_)
        if (inv.owner == h) inv.cancelled = true;
}

void Scene::addInvoke(Component& owner, std::function<void()> fn, double delay, double rate) {
    invokes_.push_back({Handle<Component>(&owner), std::move(fn), engine_.time().time() + delay, rate});
}

size_t Scene::runningTaskCount() const {
    return static_cast<size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](const TaskEntry& t) {
        return t.handle && t.owner.alive();
    }));
}

void Scene::reapTasks() {
    std::vector<std::coroutine_handle<detail::TaskPromise>> dead;
    std::erase_if(tasks_, [&](TaskEntry& t) {
        Component* c = t.owner.get();
        const bool gone = !t.handle || !c || !c->owner_->activeInHierarchy() || t.handle.done();
        if (gone && t.handle) dead.push_back(t.handle);
        return gone;
    });
    // Destroy after the list is consistent: a frame's destructors may start or stop tasks.
    for (auto h : dead) detail::destroyTask(h);
}

detail::TaskClock Scene::taskClock() const {
    const Time& t = engine_.time();
    return detail::TaskClock{t.time(), t.unscaledTime(), t.frameCount(), engine_.taskPhase()};
}

void Scene::runTasks(TaskPhase phase) {
    ++taskDepth_;
    detail::TaskClock clock = taskClock();
    clock.phase = phase;
    if (phase == TaskPhase::Update) {
        const double now = engine_.time().time();
        const size_t n = invokes_.size();
        for (size_t i = 0; i < n; ++i) {
            // Index access: an invoked call may schedule more, which may move the vector.
            if (invokes_[i].cancelled || invokes_[i].due > now + 1e-9) continue;
            Component* c = invokes_[i].owner.get();
            if (!c || !c->owner_->activeInHierarchy()) {
                invokes_[i].cancelled = true;
                continue;
            }
            auto fn = invokes_[i].fn;
            if (invokes_[i].rate > 0) invokes_[i].due += invokes_[i].rate;
            else invokes_[i].cancelled = true;
            fn();
        }
        std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
    }
    const size_t n = tasks_.size();
    for (size_t i = 0; i < n; ++i) {
        auto h = tasks_[i].handle;
        Component* c = tasks_[i].owner.get();
        if (!h || !c || !c->owner_->activeInHierarchy() || h.done()) continue;
        if (detail::stepTask(h, clock)) logTaskError(*c, h.promise().error);
    }
    --taskDepth_;
    if (taskDepth_ == 0) reapTasks();
}

// ---- destroys ----

void Scene::callDestroyHooks(GameObject& g) {
    // Hooks may add children, components or roots: walk what was there, by handle, not the lists.
    std::vector<Handle<GameObject>> children;
    for (auto& ch : g.children_) children.emplace_back(ch.get());
    for (auto& h : children)
        if (GameObject* ch = h.get()) callDestroyHooks(*ch);
    std::vector<Handle<Component>> components;
    for (auto& c : g.components_) components.emplace_back(c.get());
    for (auto& h : components) {
        Component* c = h.get();
        if (!c) continue;
        switchOff(*c);
        if (c->awoken_) c->onDestroy();
    }
}

void Scene::runDestroys() {
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        std::vector<Handle<Component>> comps;
        comps.swap(destroyComponents_);
        for (auto& h : comps) {
            Component* c = h.get();
            if (!c) continue;
            switchOff(*c);
            if (c->awoken_) c->onDestroy();
            c->owner_->detachComponent(*c);
        }
        std::vector<Handle<GameObject>> objs;
        objs.swap(destroyObjects_);
        for (auto& h : objs) {
            GameObject* g = h.get();
            if (!g) continue;
            callDestroyHooks(*g);
            if (GameObject* p = g->parent_) {
                p->releaseChild(*g);  // the returned owner ends here
            } else {
                std::erase_if(roots_, [&](auto& r) { return r.get() == g; });
            }
        }
    }
    std::erase_if(ticking_, [](const Handle<Component>& h) { return !h.alive(); });
}

void Scene::destroyTasks() {
    std::vector<TaskEntry> tasks;
    tasks.swap(tasks_);
    for (auto& t : tasks)
        if (t.handle) detail::destroyTask(std::exchange(t.handle, {}));
}

void Scene::destroyAll() {
    destroyTasks();
    invokes_.clear();
    std::vector<Handle<GameObject>> roots;
    for (auto& r : roots_) roots.emplace_back(r.get());
    for (auto& h : roots)
        if (GameObject* r = h.get()) callDestroyHooks(*r);
    destroyTasks();  // the ones the hooks started
    invokes_.clear();
    roots_.clear();
    ticking_.clear();
    pendingStart_.clear();
    destroyObjects_.clear();
    destroyComponents_.clear();
}

}  // namespace engine
