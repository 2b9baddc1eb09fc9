#pragma once
// Script components: app classes attached to scene objects, whose hooks the frame loop calls.
//
// Lifecycle (frame-loop thread only):
//   awake      when the component comes alive on an active object (for a screen being built: after
//              the builder has made every object, in hierarchy order, before anything starts)
//   onEnable   after awake, and whenever it becomes active and enabled again
//   start      once, before its first update (in the start phase of the next frame)
//   fixedUpdate / update / lateUpdate / onGui   per physics step / per frame
//   onCollisionEnter / onCollisionExit / onTriggerEnter / onTriggerExit   contact events, after
//              each physics step (see platform/engine/physics.h for who gets which)
//   onPointerDown / onPointerDrag / onPointerUp / onPointerClick   pointer events routed to it
//   onBeginDrag / onEndDrag   a press routed to it began to move / ended after moving (between
//              them every move is an onPointerDrag; see PointerKind)
//   onDisable  when it stops being active and enabled
//   onDestroy  when it (or its object) is destroyed, at the end of the frame
// A hook a component does not override is never called: the frame loop keeps lists per hook.
//
// A component is copied by instantiate through its copy constructor: fields that are handles to
// objects of the copied hierarchy are remapped to the copies; everything else is copied as is.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/tasks.h"

namespace engine {

class Engine;
class Log;
class Time;
class Input;
class Gui;
struct PointerEvent;
struct Collision;  // platform/engine/physics.h
class Collider;

enum Hook : uint32_t {
    kHookFixedUpdate = 1u << 0,
    kHookUpdate = 1u << 1,
    kHookLateUpdate = 1u << 2,
    kHookOnGui = 1u << 3,
    kHookCollision = 1u << 4,
    kHookTrigger = 1u << 5,
    kHookPointer = 1u << 6,  // any pointer hook below, or a drag source's
    kHookPointerDown = 1u << 7,
    kHookPointerDrag = 1u << 8,
    kHookPointerUp = 1u << 9,
    kHookPointerClick = 1u << 10,
    kHookDrag = 1u << 11,  // onBeginDrag or onEndDrag: the object is a drag source
};

class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    // The screen of the owning object. Only valid for components of objects in a screen.
    Scene& scene() const;
    Engine& engine() const;
    Log& log() const;
    const Time& time() const;
    Input& input() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool hasStarted() const { return started_; }
    uint32_t hookMask() const { return hooks_; }
    // The component's class name, for log lines and diagnostics.
    virtual const char* typeName() const { return "Component"; }

    // Starts a frame task owned by this component: it runs at once up to its first wait. Returns
    // false (and drops the task) when the object is not active in a running screen.
    bool startTask(Task task);
    // Stops every frame task and scheduled call of this component.
    void stopAllTasks();
    // Calls fn after delaySeconds of scaled time; with invokeRepeating, then every rateSeconds.
    void invoke(std::function<void()> fn, double delaySeconds);
    void invokeRepeating(std::function<void()> fn, double delaySeconds, double rateSeconds);
    void cancelInvokes();

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onGui(Gui&) {}
    // The other side of the contact; `other` is the other collider (see platform/engine/physics.h).
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerDrag(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    virtual void onPointerClick(const PointerEvent&) {}
    virtual void onBeginDrag(const PointerEvent&) {}
    virtual void onEndDrag(const PointerEvent&) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

protected:
    // The class tag is set by addComponent, which knows the class; a copy keeps its source's.
    Component() : Object(ObjectKind::Component, nullptr) {}
    Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

private:
    friend class GameObject;
    friend class Scene;
    using CloneFn = std::unique_ptr<Component> (*)(const Component&);

    GameObject* owner_ = nullptr;
    CloneFn clone_ = nullptr;
    uint32_t hooks_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable has run and onDisable has not run since
    bool destroyPending_ = false;
    bool ended_ = false;          // its destroy hooks have run; freed when the destroy pass ends
    uint32_t taskEpoch_ = 0;      // moves on when its tasks are stopped (see Scene::TaskEntry)
    uint32_t invokeEpoch_ = 0;    // moves on when its scheduled calls are cancelled
};

namespace detail {

template <class T>
constexpr uint32_t hookMaskOf() {
    uint32_t m = 0;
    // A hook that T (or a base between T and Component) overrides has a member pointer type of
    // that class; one it does not override still has Component's.
    if (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) m |= kHookFixedUpdate;
    if (!std::is_same_v<decltype(&T::update), void (Component::*)()>) m |= kHookUpdate;
    if (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) m |= kHookLateUpdate;
    if (!std::is_same_v<decltype(&T::onGui), void (Component::*)(Gui&)>) m |= kHookOnGui;
    using C = void (Component::*)(const Collision&);
    if (!std::is_same_v<decltype(&T::onCollisionEnter), C> || !std::is_same_v<decltype(&T::onCollisionExit), C>)
        m |= kHookCollision;
    using G = void (Component::*)(Collider&);
    if (!std::is_same_v<decltype(&T::onTriggerEnter), G> || !std::is_same_v<decltype(&T::onTriggerExit), G>)
        m |= kHookTrigger;
    // Each pointer kind on its own, so the widget router can find the handler of a drag apart
    // from the handler of a click (a button inside a scrolling list).
    using P = void (Component::*)(const PointerEvent&);
    if (!std::is_same_v<decltype(&T::onPointerDown), P>) m |= kHookPointerDown;
    if (!std::is_same_v<decltype(&T::onPointerDrag), P>) m |= kHookPointerDrag;
    if (!std::is_same_v<decltype(&T::onPointerUp), P>) m |= kHookPointerUp;
    if (!std::is_same_v<decltype(&T::onPointerClick), P>) m |= kHookPointerClick;
    if (m & (kHookPointerDown | kHookPointerDrag | kHookPointerUp | kHookPointerClick)) m |= kHookPointer;
    if (!std::is_same_v<decltype(&T::onBeginDrag), P> || !std::is_same_v<decltype(&T::onEndDrag), P>)
        m |= kHookPointer | kHookDrag;
    return m;
}

template <class T>
std::unique_ptr<Component> cloneComponent(const Component& c) {
    if constexpr (std::is_copy_constructible_v<T>) {
        return std::make_unique<T>(static_cast<const T&>(c));
    } else {
        assert(false && "instantiate of an object whose component cannot be copied");
        return nullptr;
    }
}

}  // namespace detail

template <class T, class... Args>
T& GameObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    c->clone_ = &detail::cloneComponent<T>;
    c->hooks_ = detail::hookMaskOf<T>();
    static_cast<Component&>(*c).setTypeTag(&detail::typeTag<T>);
    attachComponent(std::move(c));
    return ref;
}

template <class T>
T* GameObject::getComponent() const {
    for (auto& c : components_)
        if (!c->destroyPending_)
            if (auto* t = detail::objectCast<T>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->destroyPending_)
            if (auto* t = detail::objectCast<T>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::findInSubtree(bool includeInactive) const {
    if (!includeInactive && !activeSelf_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (auto& ch : children_)
        if (T* t = ch->findInSubtree<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
void GameObject::collectInSubtree(bool includeInactive, std::vector<T*>& out) const {
    if (!includeInactive && !activeSelf_) return;
    for (auto& c : components_)
        if (!c->destroyPending_)
            if (auto* t = detail::objectCast<T>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->collectInSubtree<T>(includeInactive, out);
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInTree()) return nullptr;
    return findInSubtree<T>(includeInactive);
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInTree()) return out;
    collectInSubtree<T>(includeInactive, out);
    return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (T* t = g->getComponent<T>()) return t;
    return nullptr;
}

}  // namespace engine
