/*
 * Runs a screen's tree of objects through its life: objects are adopted into the tree, their
 * components woken, started, ticked by the frame's hooks and at last destroyed. Most lists hold
 * handles instead of pointers, because a hook may end the component that comes next; a handle
 * whose target is gone reads as null. Destroying is split in two: destroy only queues, and
 * runDestroys later calls the hooks, ends the tasks and frees the memory. Coroutine tasks and
 * delayed calls are tied to their owner by an epoch number, so raising the owner's number cancels
 * them without a search. takeFrameNeeds sums up the remaining work so that idle frames can be
 * skipped.
 */
#include "platform/engine/scene.h"

#include <algorithm>
#include <exception>

#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/physics/physics_world.h"

namespace engine {

Scene::Scene(Engine& engine, std::string name, int buildIndex)
    : engine_(engine), name_(std::move(name)), buildIndex_(buildIndex) {}

// Hooks run from destroyAll, while the members they may reach through the screen still exist.
Scene::~Scene() { destroyAll(); }

GameObject& Scene::createObject(std::string name, GameObject* parent) {
    return adopt(GameObject::create(std::move(name)), parent);
}

// Takes ownership of a detached hierarchy. A given parent must already belong to this screen.
// Parents come before children when components register, and those on inactive objects register
// too but are not woken.
GameObject& Scene::adopt(std::unique_ptr<GameObject> object, GameObject* parent) {
    // Bound before the moves below empty the pointer; the object itself stays at the same address.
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

// Only queues the object, so callers may destroy what they are running in or walking over. The
// flag makes a second call do nothing; runDestroys does the rest.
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

// Visits parents before their children, in list order. The walk iterates the live lists, so fn
// must not add or remove roots or children; callers that run hooks collect handles first.
void Scene::forEachObject(const std::function<void(GameObject&)>& fn) const {
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        if (g.ended_) return;  // destroyed this frame, freed when the pass ends
        fn(g);
        for (auto& c : g.children_) walk(*c);
    };
    for (auto& r : roots_) walk(*r);
}

// The first active match in hierarchy order wins; the walk still visits the remaining objects
// after it is found.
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
    // hooks_ is a bit mask, and a component joins one list for each per-frame hook it has. One
    // with kHookUpdate and kHookOnGui lands in ticking_, in two of the perFrame_ lists and in
    // pendingStart_.
    if (c.hooks_ != 0) ticking_.emplace_back(&c);
    if (c.hooks_ & kHookFixedUpdate) perFrame_[kFixedUpdateList].emplace_back(&c);
    if (c.hooks_ & kHookUpdate) perFrame_[kUpdateList].emplace_back(&c);
    if (c.hooks_ & kHookLateUpdate) perFrame_[kLateUpdateList].emplace_back(&c);
    if (c.hooks_ & kHookOnGui) perFrame_[kOnGuiList].emplace_back(&c);
    if (physics_ && (c.hooks_ & (kHookCollision | kHookTrigger))) physics_->contactListenersChanged();
    // Queued even without hooks, since start is called on plain components as well.
    pendingStart_.emplace_back(&c);
    // Before finishLoading nothing wakes here, so the awake hooks of a screen being built run once
    // the whole tree stands.
    if (loaded_ && c.owner_->activeInHierarchy()) wake(c);
}

// Calls awake at most once, with the flag set first so that a wake from inside the hook does not
// repeat it. A component that was already awake only gets its onEnable.
void Scene::wake(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        c.awake();
    }
    enableIfActive(c);
}

// enabledCalled_ pairs onEnable with onDisable: it is set here and cleared in switchOff, so
// neither hook runs twice in a row. The conditions are read after awake, which may have disabled
// or destroyed the component.
void Scene::enableIfActive(Component& c) {
    if (c.enabled_ && !c.enabledCalled_ && !c.destroyPending_ && c.owner_->activeInHierarchy()) {
        c.enabledCalled_ = true;
        c.onEnable();
    }
}

void Scene::finishLoading() {
    if (loaded_) return;
    // Set before any hook runs, so that components added by an awake hook are woken by
    // componentAttached; they are not in the list collected below.
    loaded_ = true;
    std::vector<Handle<Component>> all;
    forEachObject([&](GameObject& g) {
        if (!g.activeInHierarchy()) return;
        for (auto& c : g.components_) all.emplace_back(c.get());
    });
    // Activity is tested again because an earlier awake may have switched this object off. Such
    // components are left for objectActivated.
    for (auto& h : all)
        if (Component* c = h.get(); c && c->owner_->activeInHierarchy()) wake(*c);
}

void Scene::objectActivated(GameObject& g) {
    std::vector<Handle<Component>> list;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        // A child that is itself switched off stays inactive when its parent comes on, so its
        // whole subtree is left out.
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
    // One reap for the whole hierarchy, once every onDisable has run.
    ++reapDeferred_;
    for (auto& h : list)
        if (Component* c = h.get()) switchOff(*c);
    // A counter, not a flag: an onDisable hook may deactivate another hierarchy, and only the
    // outermost call may reap.
    --reapDeferred_;
    if (reapDeferred_ == 0) reapTasks();
}

// Tasks and delayed calls stop even if onEnable was not called; onDisable runs only as the partner
// of an earlier onEnable.
void Scene::switchOff(Component& c) {
    stopTasks(c);
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.onDisable();
    }
}

template <class Fn>
void Scene::forEachTicking(PerFrameHook list, Fn fn) {
    // Index access over the length at the start: what a hook adds ticks from the next walk on.
    const std::vector<Handle<Component>>& components = perFrame_[list];
    // The reference above names the vector, not its storage, so a hook may add components and make
    // it grow during the walk.
    const size_t n = components.size();
    work_.hookEntriesVisited += n;
    for (size_t i = 0; i < n; ++i) {
        Component* c = components[i].get();
        // Read afresh for each entry, as an earlier hook may have disabled this one. Requiring
        // started_ keeps per-frame hooks from running before start.
        if (c && c->started_ && c->isActiveAndEnabled()) fn(*c);
    }
}

void Scene::runFixedUpdate() {
    forEachTicking(kFixedUpdateList, [](Component& c) { c.fixedUpdate(); });
}

void Scene::runStarts() {
    std::vector<Handle<Component>> batch;
    // Swapped out so that components added by a start hook collect in the emptied list and start
    // in the next call, not in this one.
    batch.swap(pendingStart_);
    for (auto& h : batch) {
        Component* c = h.get();
        if (!c || c->started_) continue;
        if (!c->awoken_ || !c->isActiveAndEnabled()) {
            pendingStart_.push_back(h);  // starts once it is active and enabled
            continue;
        }
        c->started_ = true;
        // Makes takeFrameNeeds ask for another frame, as the hook may have changed what is shown.
        ranThisFrame_ = true;
        c->start();
    }
}

void Scene::runUpdate() {
    forEachTicking(kUpdateList, [](Component& c) { c.update(); });
}

void Scene::runLateUpdate() {
    forEachTicking(kLateUpdateList, [](Component& c) { c.lateUpdate(); });
}

void Scene::runOnGui(Gui& gui) {
    forEachTicking(kOnGuiList, [&](Component& c) { c.onGui(gui); });
}

// Only the target's own components are called, not those of its parents. The list is taken first,
// so a component added by a handler misses this event, and one disabled by an earlier handler is
// skipped.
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

// ---- physics ----

detail::PhysicsWorld& Scene::physics() {
    // Built on first use. From then on takeFrameNeeds asks for every frame.
    if (!physics_) physics_ = std::make_unique<detail::PhysicsWorld>(*this);
    return *physics_;
}

void Scene::transformChanged(GameObject& g) {
    if (physics_) physics_->transformChanged(g);
}

void Scene::runPhysicsStep(float dt) {
    if (physics_) physics_->step(dt);
}

void Scene::runPhysicsPoses(float stepFraction) {
    if (physics_) physics_->showPoses(stepFraction);
}

// ---- frame tasks and scheduled calls ----

void Scene::logTaskError(const Component& owner, std::exception_ptr error) {
    if (!error) return;
    // Rethrowing is how the message is got out of an exception_ptr; the second handler takes what
    // does not derive from std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        engine_.log().error(std::string("Frame task of '") + owner.typeName() + "' failed: " + e.what());
    } catch (...) {
        engine_.log().error(std::string("Frame task of '") + owner.typeName() + "' failed");
    }
}

// Returns false only when an unfinished task is refused for its owner's sake. A task that already
// finished counts as started even on an inactive object, because that test comes first.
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
    // The list owns the coroutine frame from here on; reapTasks or destroyTasks ends it.
    auto h = task.release();
    detail::armTask(h, taskClock());
    // Keeps the owner's present epoch; the entry is live only while the two match.
    tasks_.push_back({Handle<Component>(&owner), h, owner.taskEpoch_});
    return true;
}

// With two tasks stored at epoch 3, raising the owner to 4 makes both dead at once, while a task
// started afterwards is stored with 4 and lives. Delayed calls are cancelled in the same way.
void Scene::stopTasks(Component& owner) {
    // The owner's entries are found by epoch, not by a search: stopping is O(1) and the frames end
    // with the next reap, now unless tasks are running or a pass is switching many owners off.
    ++owner.taskEpoch_;
    ++owner.invokeEpoch_;
    // Within runTasks the counter is above zero, so a task that stops itself does not have its
    // frame destroyed while it is still executing.
    if (reapDeferred_ == 0) reapTasks();
}

// The cancelled entries stay in the list until the next Update phase of runTasks erases them.
void Scene::cancelInvokes(Component& owner) { ++owner.invokeEpoch_; }

void Scene::addInvoke(Component& owner, std::function<void()> fn, double delay, double rate) {
    invokes_.push_back(
        {Handle<Component>(&owner), std::move(fn), engine_.time().time() + delay, rate, owner.invokeEpoch_});
}

size_t Scene::runningTaskCount() const {
    return static_cast<size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](const TaskEntry& t) {
        const Component* c = t.owner.get();
        return t.handle && c && c->taskEpoch_ == t.epoch;
    }));
}

// The handle is tested first because done() may not be called on an empty one.
bool Scene::taskLive(const TaskEntry& t) const {
    const Component* c = t.owner.get();
    return t.handle && c && c->taskEpoch_ == t.epoch && c->owner_->activeInHierarchy() && !t.handle.done();
}

// Erasing shifts the entries, so this must not run while tasks_ is being walked; reapDeferred_
// guards the walk in runTasks.
void Scene::reapTasks() {
    ++work_.taskListScans;
    work_.taskEntriesVisited += tasks_.size();
    std::vector<std::coroutine_handle<detail::TaskPromise>> dead;
    std::erase_if(tasks_, [&](TaskEntry& t) {
        const bool gone = !taskLive(t);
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

// Delayed calls run in the Update phase only, before the tasks. Reaping is held back until the
// end, so indices and coroutine frames stay valid throughout.
void Scene::runTasks(TaskPhase phase) {
    ++reapDeferred_;
    detail::TaskClock clock = taskClock();
    clock.phase = phase;
    if (phase == TaskPhase::Update) {
        // The tolerance below lets a call fire despite rounding: one due at 0.1 + 0.2, stored as
        // 0.30000000000000004, still runs when the time is 0.3.
        const double now = engine_.time().time();
        const size_t n = invokes_.size();
        for (size_t i = 0; i < n; ++i) {
            // Index access: an invoked call may schedule more, which may move the vector.
            if (invokes_[i].cancelled || invokes_[i].due > now + 1e-9) continue;
            Component* c = invokes_[i].owner.get();
            if (!c || c->invokeEpoch_ != invokes_[i].epoch || !c->owner_->activeInHierarchy()) {
                invokes_[i].cancelled = true;
                continue;
            }
            // Copied, because the call may schedule others and move the vector that holds the
            // original.
            auto fn = invokes_[i].fn;
            // Counted from the previous due time, not from now, so a repeat does not drift. Each
            // entry fires at most once in a pass: due at 14 with rate 0.5 and the time at 16, it
            // fires once and is next due at 14.5, then catches up one call per pass.
            if (invokes_[i].rate > 0) invokes_[i].due += invokes_[i].rate;
            else invokes_[i].cancelled = true;
            ranThisFrame_ = true;
            fn();
        }
        std::erase_if(invokes_, [](const InvokeEntry& e) {
            const Component* c = e.owner.get();
            return e.cancelled || !c || c->invokeEpoch_ != e.epoch;
        });
    }
    // Read after the delayed calls, so a task they start is considered in this pass; one started
    // by a step below waits for the next.
    const size_t n = tasks_.size();
    for (size_t i = 0; i < n; ++i) {
        // Tested before each step: the step before may have stopped this one.
        if (!taskLive(tasks_[i])) continue;
        // Copied out of the entry, since the step may start a task and move the vector.
        auto h = tasks_[i].handle;
        Component* c = tasks_[i].owner.get();
        bool resumed = false;
        if (detail::stepTask(h, clock, &resumed)) logTaskError(*c, h.promise().error);
        // Set only if the coroutine really ran; merely checking a wait does not keep frames
        // coming.
        if (resumed) ranThisFrame_ = true;
    }
    --reapDeferred_;
    if (reapDeferred_ == 0) reapTasks();
}

// Answers whether each frame is needed or, failing that, the earliest time something falls due. It
// clears ranThisFrame_, so a second call in the same frame would miss what ran.
FrameNeeds Scene::takeFrameNeeds(bool fieldFocused) {
    FrameNeeds needs;
    needs.everyFrame = ranThisFrame_ || fieldFocused || physics_ != nullptr || !destroyObjects_.empty() ||
                       !destroyComponents_.empty();
    ranThisFrame_ = false;
    constexpr uint32_t kPerFrame = kHookFixedUpdate | kHookUpdate | kHookLateUpdate | kHookOnGui;
    // ticking_ also holds components with other hooks, such as pointer ones; these need no frames
    // of their own.
    for (const auto& h : ticking_) {
        if (needs.everyFrame) break;
        const Component* c = h.get();
        if (c && (c->hooks_ & kPerFrame) && c->isActiveAndEnabled()) needs.everyFrame = true;
    }
    // A component still waiting to be enabled does not force frames, only one that the next
    // runStarts would start.
    for (const auto& h : pendingStart_) {
        if (needs.everyFrame) break;
        const Component* c = h.get();
        if (c && !c->started_ && c->awoken_ && c->isActiveAndEnabled()) needs.everyFrame = true;
    }
    // A negative slot means nothing is due yet. From -1, due times 14, 12.5 and 13 leave 12.5.
    auto earliest = [](double& slot, double due) {
        if (slot < 0 || due < slot) slot = due;
    };
    for (const auto& t : tasks_) {
        if (needs.everyFrame) break;
        if (!taskLive(t) || t.handle.done()) continue;
        const detail::Wait& w = detail::leafWait(t.handle);
        // Scaled and unscaled times are kept apart because the two clocks can run at different
        // rates and cannot be compared.
        if (w.kind == detail::Wait::Kind::Seconds && w.armed) earliest(needs.nextScaledDue, w.until);
        else if (w.kind == detail::Wait::Kind::Realtime && w.armed) earliest(needs.nextUnscaledDue, w.until);
        else needs.everyFrame = true;  // a frame, the end of a frame or a condition is looked at every frame
    }
    for (const auto& e : invokes_) {
        const Component* c = e.owner.get();
        if (!e.cancelled && c && c->invokeEpoch_ == e.epoch) earliest(needs.nextScaledDue, e.due);
    }
    return needs;
}

// ---- destroys ----

void Scene::endComponent(Component& c) {
    if (c.ended_) return;
    switchOff(c);
    if (c.awoken_) c.onDestroy();
    c.ended_ = true;
    c.destroyPending_ = true;
}

// Children go before their parent's own components, so a parent's onDestroy runs after those below
// it. Nothing is marked or freed here.
void Scene::callDestroyHooks(GameObject& g) {
    if (g.ended_) return;  // an ancestor destroyed earlier in this pass took it along
    // Hooks may add children, components or roots: walk what was there, by handle, not the lists.
    std::vector<Handle<GameObject>> children;
    for (auto& ch : g.children_) children.emplace_back(ch.get());
    for (auto& h : children)
        if (GameObject* ch = h.get()) callDestroyHooks(*ch);
    std::vector<Handle<Component>> components;
    for (auto& c : g.components_) components.emplace_back(c.get());
    for (auto& h : components)
        if (Component* c = h.get()) endComponent(*c);
}

// Runs after the hooks, and covers children and components they added meanwhile. forEachObject
// skips marked objects until they are freed.
void Scene::markEnded(GameObject& g) {
    g.ended_ = true;
    g.destroyPending_ = true;
    for (auto& c : g.components_) {
        c->ended_ = true;
        c->destroyPending_ = true;
    }
    for (auto& ch : g.children_)
        if (!ch->ended_) markEnded(*ch);
}

void Scene::runDestroys() {
    if (destroyObjects_.empty() && destroyComponents_.empty()) return;
    std::vector<Handle<Component>> components;
    std::vector<Handle<GameObject>> objects;
    // Every hook first; what a hook destroys joins this pass. Switching off only moves epochs on:
    // the task list is reaped once, after the last hook.
    ++reapDeferred_;
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        std::vector<Handle<Component>> comps;
        comps.swap(destroyComponents_);
        for (auto& h : comps)
            if (Component* c = h.get()) endComponent(*c);
        std::vector<Handle<GameObject>> objs;
        objs.swap(destroyObjects_);
        for (auto& h : objs) {
            GameObject* g = h.get();
            // Already handled as the descendant of an object destroyed earlier in this pass.
            if (!g || g->ended_) continue;
            callDestroyHooks(*g);
            markEnded(*g);
        }
        // Kept across rounds, so nothing is freed until the hooks have stopped queueing more.
        components.insert(components.end(), comps.begin(), comps.end());
        objects.insert(objects.end(), objs.begin(), objs.end());
    }
    --reapDeferred_;
    // The frames of the stopped tasks end while their owners still exist: a frame's locals may
    // refer to them.
    reapTasks();
    freeDestroyed(components, objects);
    const auto gone = [](const Handle<Component>& h) { return !h.alive(); };
    // Done after freeing, so it also catches components that went with their objects. runStarts
    // drops dead entries of pendingStart_ itself.
    std::erase_if(ticking_, gone);
    for (auto& list : perFrame_) std::erase_if(list, gone);
}

void Scene::freeDestroyed(const std::vector<Handle<Component>>& components,
                          const std::vector<Handle<GameObject>>& objects) {
    // Components first, each taken out of its object's list and freed in the order destroyed.
    for (auto& h : components)
        if (Component* c = h.get()) c->owner_->detachComponent(*c).reset();

    // Each list that loses objects is compacted once, however many it loses; the objects are
    // freed afterwards, in the order they were destroyed, once every list is consistent again.
    std::vector<std::unique_ptr<GameObject>> dead(objects.size());
    std::vector<GameObject*> parents;
    bool rootsLose = false;
    for (size_t i = 0; i < objects.size(); ++i) {
        GameObject* g = objects[i].get();
        if (!g || g->freeSlot_ != 0) continue;
        // The slot is the index plus one, so 0 can mean not being freed. If A and B are destroyed
        // in that order and their parent holds A, X, B, they get slots 1 and 2; the sweep moves
        // them to dead[0] and dead[1] and leaves X alone in the list.
        g->freeSlot_ = i + 1;
        if (GameObject* p = g->parent_) {
            if (!p->sweepChildren_) {
                p->sweepChildren_ = true;
                parents.push_back(p);
            }
        } else {
            rootsLose = true;
        }
    }
    auto sweep = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        work_.siblingsVisited += list.size();
        size_t kept = 0;
        for (auto& entry : list) {
            if (entry->freeSlot_ != 0) {
                // Cleared because the parent may be freed before this object.
                entry->parent_ = nullptr;
                dead[entry->freeSlot_ - 1] = std::move(entry);
            } else {
                if (&list[kept] != &entry) list[kept] = std::move(entry);
                ++kept;
            }
        }
        // The tail holds only emptied pointers, so shrinking frees nothing.
        list.resize(kept);
    };
    // Nothing is freed until every sweep is done, so every parent here is still whole.
    for (GameObject* p : parents) {
        sweep(p->children_);
        p->sweepChildren_ = false;
    }
    if (rootsLose) sweep(roots_);
    for (size_t i = 0; i < dead.size(); ++i) {
        if (dead[i]) dead[i].reset();
        else if (GameObject* g = objects[i].get()) g->freeSlot_ = 0;  // in no list of this screen
    }
}

// Swapped out first: a destructor in a coroutine frame may start a task, which must not grow the
// list being walked.
void Scene::destroyTasks() {
    std::vector<TaskEntry> tasks;
    tasks.swap(tasks_);
    for (auto& t : tasks)
        if (t.handle) detail::destroyTask(std::exchange(t.handle, {}));
}

// Tasks end before the hooks and again after them, in both cases while their owners still exist.
// Objects are freed only then, and the lists of handles are emptied last.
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
    for (auto& list : perFrame_) list.clear();
    pendingStart_.clear();
    destroyObjects_.clear();
    destroyComponents_.clear();
}

}  // namespace engine
