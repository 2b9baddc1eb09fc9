#pragma once
// One running screen: its root objects, the components that tick, the frame tasks and scheduled
// calls of its components, and the deferred destroys. The frame loop (Engine) owns the active
// Scene and calls its phases in frame order; app code creates, finds, instantiates and destroys
// objects through it. Frame-loop thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/render_settings.h"
#include "platform/engine/tasks.h"

namespace engine {

class Engine;
class Gui;

class Scene {
public:
    Scene(Engine& engine, std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    Engine& engine() const { return engine_; }
    // False while the screen's builder runs; components added then wake only when it is done.
    bool isLoaded() const { return loaded_; }
    // This screen's light, sky and fog (render_settings.h).
    RenderSettings& renderSettings() { return renderSettings_; }
    const RenderSettings& renderSettings() const { return renderSettings_; }

    // A new empty object, last among the roots (or the last child of parent).
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    // Takes ownership of a detached object (and its hierarchy), last among the roots.
    GameObject& adopt(std::unique_ptr<GameObject> object, GameObject* parent = nullptr);
    // Deep copy of original (a template or a live object) with its components; the copy goes
    // last among the roots or under parent and wakes at once when active.
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);

    // Deferred to the end of the frame. Destroying something already destroyed does nothing.
    void destroy(GameObject& object);
    void destroy(Component& component);

    std::vector<GameObject*> rootObjects() const;
    size_t rootCount() const { return roots_.size(); }
    // The first active object with this exact name, searching roots and their descendants in
    // hierarchy order; nullptr when none.
    GameObject* find(std::string_view name) const;
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    // First component of type T on an active object, in hierarchy order.
    template <class T>
    T* findObjectOfType() const {
        T* found = nullptr;
        forEachObject([&](GameObject& g) {
            if (!found && g.activeInHierarchy()) found = g.getComponent<T>();
        });
        return found;
    }
    // Every object of the screen in hierarchy order (depth-first, child order).
    void forEachObject(const std::function<void(GameObject&)>& fn) const;

    // Frame phases, called by the Engine in frame order.
    void finishLoading();  // wakes every component in hierarchy order, once
    void runFixedUpdate();
    void runStarts();
    void runUpdate();
    void runTasks(TaskPhase phase);
    void runLateUpdate();
    void runOnGui(Gui& gui);
    void runDestroys();
    void runPointer(GameObject& target, const PointerEvent& e, int kind);
    void destroyAll();  // the screen ends: every object is destroyed

    // Task bookkeeping, for Component.
    bool startTask(Component& owner, Task task);
    void stopTasks(const Component& owner);
    void addInvoke(Component& owner, std::function<void()> fn, double delay, double rate);
    void cancelInvokes(const Component& owner);
    size_t runningTaskCount() const;

    // Object bookkeeping, for GameObject.
    void componentAttached(Component& c);
    void objectActivated(GameObject& g);
    void objectDeactivated(GameObject& g);

private:
    friend class GameObject;
    struct TaskEntry {
        Handle<Component> owner;
        std::coroutine_handle<detail::TaskPromise> handle;
    };
    struct InvokeEntry {
        Handle<Component> owner;
        std::function<void()> fn;
        double due;
        double rate;  // <= 0: once
        bool cancelled = false;
    };

    void wake(Component& c);
    void enableIfActive(Component& c);
    void callDestroyHooks(GameObject& g);
    void destroyTasks();
    void logTaskError(const Component& owner, std::exception_ptr error);
    // Stops the component's tasks and calls onDisable if it is enabled.
    void switchOff(Component& c);
    template <class Fn>
    void forEachTicking(uint32_t hook, Fn fn);
    void reapTasks();
    detail::TaskClock taskClock() const;

    Engine& engine_;
    std::string name_;
    int buildIndex_;
    bool loaded_ = false;
    RenderSettings renderSettings_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Handle<Component>> ticking_;      // every component with a tick hook, creation order
    std::vector<Handle<Component>> pendingStart_;
    std::vector<TaskEntry> tasks_;
    std::vector<InvokeEntry> invokes_;
    std::vector<Handle<GameObject>> destroyObjects_;
    std::vector<Handle<Component>> destroyComponents_;
    int taskDepth_ = 0;  // > 0 while tasks run: stopped entries are reaped afterwards
};

}  // namespace engine
