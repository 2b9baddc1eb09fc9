#pragma once
// Scene objects, their transforms, and the weak handles that everyone but the owner holds.
//
// Threads: frame-loop thread only, like everything that touches app state.
//
// Ownership: a screen (Scene) owns its root objects; an object owns its children and its
// components, all through unique_ptr. Asset templates are objects held outside any screen by
// whoever made them. Everyone else refers to objects and components through Handle<T>, a weak,
// generation-checked reference that reads as empty once its target has been destroyed.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

class Object;
class GameObject;
class Component;
class Scene;
namespace detail {
struct WorldState;
}

// Identity of a live Object: a slot and the slot's generation when the object took it.
struct ObjectId {
    uint32_t index = 0;  // 0 means none
    uint32_t generation = 0;
    bool operator==(const ObjectId&) const = default;
    explicit operator bool() const { return index != 0; }
};

namespace detail {
// The process-wide table of live objects behind every handle: a slot per id, whose generation
// moves on when its object goes. The table is never destroyed, so a handle held in a static field
// stays safe to test after the engine is gone. g_objectSlots and g_objectSlotCount follow the table's
// storage (object.cpp) so that a lookup is two loads and a compare, inline.
struct ObjectSlot {
    Object* object = nullptr;
    uint32_t generation = 1;
};
extern constinit const ObjectSlot* g_objectSlots;
extern constinit uint32_t g_objectSlotCount;

inline Object* lookup(ObjectId id) {
    if (id.index == 0 || id.index >= g_objectSlotCount) return nullptr;
    const ObjectSlot& s = g_objectSlots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}
// During instantiate, maps ids inside the copied hierarchy to the copies' ids; otherwise identity.
ObjectId remapForCopy(ObjectId id);

// The address of typeTag<T> names the class T; an object records the tag of its own class, so a
// cast to a final class is a compare (see objectCast).
template <class T>
inline constexpr char typeTag = 0;
template <class T>
T* objectCast(Object* o);
}  // namespace detail

// What an object is, kept in the object so that handles and component searches find the kind they
// want without a dynamic_cast.
enum class ObjectKind : uint8_t { Other, GameObject, Component };

// Base of everything a handle can name. Copying an Object (only done by instantiate) gives the copy
// an identity of its own, and the kind and class tag of its source.
class Object {
public:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) = delete;
    virtual ~Object();
    ObjectId objectId() const { return id_; }
    ObjectKind objectKind() const { return kind_; }

protected:
    // `tag` is &detail::typeTag<C> for the object's own class C, or nullptr when it is not known.
    Object(ObjectKind kind, const void* tag);
    void setTypeTag(const void* tag) { typeTag_ = tag; }

private:
    template <class T>
    friend T* detail::objectCast(Object* o);
    ObjectId id_;
    ObjectKind kind_ = ObjectKind::Other;
    const void* typeTag_ = nullptr;
};

namespace detail {
// o as a T, or nullptr when it is not one. GameObject and Component are told by the kind; a final
// class by its tag (a tag of another class means another class); only classes with subclasses of
// their own, or objects whose class is not known, take a dynamic_cast.
// A class with subclasses of its own is told by what a dynamic_cast said for the object's class
// before: for a class whose tag is known, where its T part lies from its Object part (the same for
// every object of that class), or that it has none. The last few classes asked about are kept per
// T and per thread.
inline constexpr std::ptrdiff_t kNoSuchBase = PTRDIFF_MIN;
struct RememberedCast {
    const void* tag = nullptr;
    std::ptrdiff_t offset = kNoSuchBase;
};
template <class T>
T* rememberedCast(Object* o, const void* tag) {
    constexpr unsigned kKept = 16;
    thread_local RememberedCast kept[kKept];
    thread_local unsigned next = 0;
    char* const at = reinterpret_cast<char*>(o);
    for (const RememberedCast& r : kept)
        if (r.tag == tag) return r.offset == kNoSuchBase ? nullptr : reinterpret_cast<T*>(at + r.offset);
    T* const t = dynamic_cast<T*>(o);
    kept[next] = {tag, t ? reinterpret_cast<char*>(t) - at : kNoSuchBase};
    next = (next + 1) % kKept;
    return t;
}

template <class T>
T* objectCast(Object* o) {
    static_assert(std::is_base_of_v<Object, T>, "handles name objects and components");
    if (o == nullptr) return nullptr;
    if constexpr (std::is_same_v<T, Object>) {
        return o;
    } else if constexpr (std::is_same_v<std::remove_cv_t<T>, GameObject>) {
        return o->kind_ == ObjectKind::GameObject ? static_cast<T*>(o) : nullptr;
    } else if constexpr (std::is_same_v<std::remove_cv_t<T>, Component>) {
        return o->kind_ == ObjectKind::Component ? static_cast<T*>(o) : nullptr;
    } else if constexpr (std::is_final_v<T>) {
        if (o->typeTag_ == &typeTag<std::remove_cv_t<T>>) return static_cast<T*>(o);
        if (o->typeTag_ != nullptr) return nullptr;
        return dynamic_cast<T*>(o);
    } else if (o->typeTag_ != nullptr) {
        return rememberedCast<T>(o, o->typeTag_);
    } else {
        return dynamic_cast<T*>(o);
    }
}
}  // namespace detail

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(const T* target) : id_(target ? target->objectId() : ObjectId{}) {}
    Handle(const T& target) : id_(target.objectId()) {}
    // Inside an instantiate, a handle to an object of the copied hierarchy is remapped to its copy,
    // whether a component's copy constructor copies it in its initialiser list or assigns it in its
    // body. (Remapping is idempotent: an id of a copy maps to itself.)
    Handle(const Handle& other) : id_(detail::remapForCopy(other.id_)) {}
    Handle& operator=(const Handle& other) {
        id_ = detail::remapForCopy(other.id_);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Handle(const Handle<U>& other) : id_(detail::remapForCopy(other.id())) {}

    // The target, or nullptr once it has been destroyed (or for an empty handle).
    T* get() const { return detail::objectCast<T>(detail::lookup(id_)); }
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    T* operator->() const {
        T* p = get();
        assert(p && "handle used after its target was destroyed");
        return p;
    }
    T& operator*() const { return *operator->(); }
    ObjectId id() const { return id_; }
    bool operator==(const Handle& o) const { return id_ == o.id_; }
    void reset() { id_ = {}; }

private:
    ObjectId id_;
};

// Position, rotation and scale of one scene object, local to its parent; world values derive
// through the parent chain. Every change is reported to the screen's physics world, which keeps
// the colliders and bodies of the object and its descendants where the transforms put them.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(const Vec3& p);
    Quat localRotation() const { return localRotation_; }
    // Normalised, unless it is unit length already: setting a rotation read from a transform gives
    // back the same rotation, bit for bit (undo relies on it).
    void setLocalRotation(const Quat& q);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(const Vec3& s);
    Vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
    void setLocalEulerAngles(const Vec3& e) { setLocalRotation(quatFromEuler(e)); }

    Vec3 position() const;
    void setPosition(const Vec3& world);
    Quat rotation() const;
    void setRotation(const Quat& world);
    Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const Vec3& e) { setRotation(quatFromEuler(e)); }
    Vec3 lossyScale() const;

    Mat4 localMatrix() const;
    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const;
    Vec3 transformPoint(const Vec3& local) const;
    Vec3 inverseTransformPoint(const Vec3& world) const;
    Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }

    void translate(const Vec3& worldDelta) { setPosition(position() + worldDelta); }
    // Turns by Euler angles about the world axes (worldAxes) or the object's own axes.
    void rotate(const Vec3& eulerDegrees, bool worldAxes = false);

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const;

private:
    friend class GameObject;
    void changed();
    GameObject* owner_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
};

// Whether a level document lists a root object. The platform's overlays (a toast, an advert's
// panel, the sign-in prompt) stand in for what a phone draws outside the app's screen, so a level
// saved while one shows must not take it in.
enum class LevelSave { Listed, NotListed };

class GameObject final : public Object {
public:
    // A detached object (an asset template, or one about to be adopted by a screen).
    static std::unique_ptr<GameObject> create(std::string name);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    LevelSave levelSave() const { return levelSave_; }
    void setLevelSave(LevelSave save) { levelSave_ = save; }

    bool activeSelf() const { return activeSelf_; }
    // Active itself and every ancestor active. Objects outside any screen never tick.
    bool activeInHierarchy() const;
    // Switching off calls onDisable of enabled components and stops their frame tasks; switching
    // on (in a running screen) wakes components that never woke and calls onEnable.
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // The screen this object belongs to, or nullptr for detached objects and templates.
    Scene* scene() const { return scene_; }

    GameObject* parent() const { return parent_; }
    size_t childCount() const { return children_.size(); }
    GameObject& child(size_t i) const { return *children_.at(i); }
    std::vector<GameObject*> children() const;
    // Index among the parent's children (or the screen's roots).
    size_t siblingIndex() const;
    // Moves this object under newParent (nullptr: to the screen's roots), as its last child.
    // worldPositionStays keeps the world transform. Both must belong to the same screen.
    void setParent(GameObject* newParent, bool worldPositionStays = true);
    // Builds detached hierarchies (asset templates): child becomes the last child of this
    // detached object. Objects in a screen use Scene::adopt or setParent instead.
    GameObject& addChild(std::unique_ptr<GameObject> child);
    // Direct child by name, or nullptr.
    GameObject* findChild(std::string_view name) const;

    // Adds a component of type T constructed from args. In a running screen on an active object
    // it wakes at once; its start comes before its first update.
    template <class T, class... Args>
    T& addComponent(Args&&... args);
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    // This object first, then its descendants depth-first in child order. Unless includeInactive,
    // only objects active in the hierarchy count: an object switched off hides its descendants,
    // and an object under a switched-off ancestor finds nothing. (For a detached hierarchy, a
    // template, "active in the hierarchy" means its own flag and its ancestors' flags are on.)
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;

    size_t componentCount() const { return components_.size(); }
    Component& componentAt(size_t i) const { return *components_.at(i); }

    // Deep copy of this object's hierarchy with its components, detached. Handles inside the copy
    // that name objects or components of the copied hierarchy are remapped to their copies.
    std::unique_ptr<GameObject> cloneTree() const;

private:
    friend class Scene;
    friend class Component;
    friend class Transform;
    friend struct detail::WorldState;
    explicit GameObject(std::string name);
    struct CloneTag {};
    GameObject(const GameObject& src, CloneTag);

    void attachComponent(std::unique_ptr<Component> component);
    std::unique_ptr<Component> detachComponent(Component& component);  // end of frame only
    void adoptChild(std::unique_ptr<GameObject> child);
    std::unique_ptr<GameObject> releaseChild(GameObject& child);
    void setSceneRecursive(Scene* scene);
    void propagateActivation(bool wasActive);
    // Its own flag and every ancestor's are on (activeInHierarchy without the screen condition).
    bool activeInTree() const;
    // The searches below this object once it is known to be active (or inactive ones count).
    template <class T>
    T* findInSubtree(bool includeInactive) const;
    template <class T>
    void collectInSubtree(bool includeInactive, std::vector<T*>& out) const;

    // What every component's per-frame test reads (is it active in a screen?) comes first, on one
    // cache line with the object's identity.
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    bool ended_ = false;          // its destroy hooks have run; freed when the destroy pass ends
    bool sweepChildren_ = false;  // during a destroy pass: some children are to be taken out
    LevelSave levelSave_ = LevelSave::Listed;
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    size_t freeSlot_ = 0;         // during a destroy pass: 1 + its place in the pass's list, or 0
    uint32_t physicsCount_ = 0;   // its colliders and bodies that are in the screen's physics world
    uint32_t physicsBodies_ = 0;  // of those, its bodies (at most one in practice)
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_{*this};
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

inline void Transform::setLocalPosition(const Vec3& p) {
    localPosition_ = p;
    changed();
}
inline void Transform::setLocalRotation(const Quat& q) {
    const float n = glm::dot(q, q);
    localRotation_ = n > 1.0f - 1e-6f && n < 1.0f + 1e-6f ? q : glm::normalize(q);
    changed();
}
inline void Transform::setLocalScale(const Vec3& s) {
    localScale_ = s;
    changed();
}

}  // namespace engine
