#pragma once
// One running screen: its root objects, the components that tick, the frame tasks and scheduled
// calls of its components, and the deferred destroys. The frame loop (Engine) owns the active
// Scene and calls its phases in frame order; app code creates, finds, instantiates and destroys
// objects through it. Frame-loop thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/frame_waiter.h"
#include "platform/engine/object.h"
#include "platform/engine/render_settings.h"
#include "platform/engine/tasks.h"

namespace engine {

class Engine;
class Gui;
namespace detail {
class PhysicsWorld;
}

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
    //
    // At the end of the frame the destroy pass runs: first every component destroyed on its own,
    // then every destroyed object with its descendants (children first), in the order destroy was
    // called, gets onDisable (if enabled) and onDestroy (if it woke); what those hooks destroy is
    // handled in the same pass. Then the frame tasks of everything that was switched off end, and
    // last everything destroyed is freed, so handles to it read as empty. Between its hooks and the
    // end of the pass a destroyed object is no longer found (find, forEachObject) and its
    // components no longer returned by getComponent, but it still counts among its parent's
    // children and the screen's roots.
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

    // Frame tasks of the screen's components that have not finished or been stopped.
    size_t runningTaskCount() const;

    // Bookkeeping work done since the screen was made. Tests read it to guard the cost of
    // destroying and reloading: work that grows with the square of the objects shows here long
    // before it shows in a timing.
    struct WorkCounters {
        uint64_t taskListScans = 0;     // passes over the running tasks that drop finished ones
        uint64_t taskEntriesVisited = 0;
        uint64_t siblingsVisited = 0;   // root and child entries looked at to take destroyed objects out
        uint64_t hookEntriesVisited = 0;  // components looked at by the per-frame hook walks
    };
    const WorkCounters& workCounters() const { return work_; }

    // The screen's physics world, made on first use; physicsIfAny() does not make one. Its type is
    // the engine's own (platform/engine/physics/): app code goes through platform/engine/physics.h.
    detail::PhysicsWorld& physics();
    detail::PhysicsWorld* physicsIfAny() const { return physics_.get(); }

private:
    // The frame loop drives the phases; objects and components report attachments, activation and
    // task requests. Nothing else may call these.
    friend class Engine;
    friend class GameObject;
    friend class Component;
    friend class Transform;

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
    // One simulation step and its contact events; then, once per frame, the rendered poses.
    void runPhysicsStep(float dt);
    void runPhysicsPoses(float stepFraction);
    void destroyAll();  // the screen ends: every object is destroyed
    // After a frame: whether the screen needs the next frame soon (see frame_waiter.h). Clears
    // the record of what ran this frame.
    FrameNeeds takeFrameNeeds(bool fieldFocused);

    // From Transform: the object (and so its descendants) moved.
    void transformChanged(GameObject& g);

    // Task bookkeeping, for Component.
    bool startTask(Component& owner, Task task);
    void stopTasks(Component& owner);
    void addInvoke(Component& owner, std::function<void()> fn, double delay, double rate);
    void cancelInvokes(Component& owner);

    // Object bookkeeping, for GameObject.
    void componentAttached(Component& c);
    void objectActivated(GameObject& g);
    void objectDeactivated(GameObject& g);

    // A task or scheduled call belongs to its owner's current epoch; stopping the owner's tasks
    // (or cancelling its calls) moves the epoch on, which stops every entry of the old one without
    // looking for them. Stopped task entries are dropped by the next reap.
    struct TaskEntry {
        Handle<Component> owner;
        std::coroutine_handle<detail::TaskPromise> handle;
        uint32_t epoch;
    };
    struct InvokeEntry {
        Handle<Component> owner;
        std::function<void()> fn;
        double due;
        double rate;  // <= 0: once
        uint32_t epoch;
        bool cancelled = false;
    };

    void wake(Component& c);
    void enableIfActive(Component& c);
    // onDisable and onDestroy of a component at most once; afterwards it reads as destroyed.
    void endComponent(Component& c);
    void callDestroyHooks(GameObject& g);
    // After g's destroy hooks: g and its descendants read as destroyed until they are freed.
    void markEnded(GameObject& g);
    // Takes destroyed components and objects out of their lists and frees them, in that order.
    void freeDestroyed(const std::vector<Handle<Component>>& components,
                       const std::vector<Handle<GameObject>>& objects);
    bool taskLive(const TaskEntry& t) const;
    void destroyTasks();
    void logTaskError(const Component& owner, std::exception_ptr error);
    // Stops the component's tasks and calls onDisable if it is enabled.
    void switchOff(Component& c);
    enum PerFrameHook { kFixedUpdateList, kUpdateList, kLateUpdateList, kOnGuiList, kPerFrameLists };
    template <class Fn>
    void forEachTicking(PerFrameHook list, Fn fn);
    void reapTasks();
    detail::TaskClock taskClock() const;

    Engine& engine_;
    std::string name_;
    int buildIndex_;
    bool loaded_ = false;
    // Declared before the objects: it outlives every collider and body that links to it.
    std::unique_ptr<detail::PhysicsWorld> physics_;
    RenderSettings renderSettings_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Handle<Component>> ticking_;      // every component with a tick hook, creation order
    // The per-frame walks, one list per hook in creation order: a frame visits only the components
    // that have the hook (a piece's touch components update but never tick fixedUpdate or onGui).
    std::vector<Handle<Component>> perFrame_[kPerFrameLists];
    std::vector<Handle<Component>> pendingStart_;
    std::vector<TaskEntry> tasks_;
    std::vector<InvokeEntry> invokes_;
    std::vector<Handle<GameObject>> destroyObjects_;
    std::vector<Handle<Component>> destroyComponents_;
    int reapDeferred_ = 0;  // > 0 while tasks run or a pass switches many off: one reap afterwards
    WorkCounters work_;
    bool ranThisFrame_ = false;  // a component started, a task resumed or a scheduled call ran
};

}  // namespace engine
