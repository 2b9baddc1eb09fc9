/*
 * Gives each object an identity that outlives it, and builds the tree of game objects, transforms
 * and components on top. An ObjectId pairs a table slot with a generation, so a handle to a
 * destroyed object stops matching when its slot is reused. Parents own their children and a scene
 * owns its roots; moving an object passes that ownership along and reports changes to the scene.
 * cloneTree reserves identities for the whole copy first, then copies, so that handles within the
 * tree can be redirected to the copies.
 */
#include "platform/engine/object.h"

#include <algorithm>
#include <unordered_map>

#include "platform/engine/component.h"
#include "platform/engine/scene.h"

namespace engine {
namespace detail {

// Maps the packed id of each original to the id reserved for its copy, for the length of one
// cloneTree call.
struct CopyContext {
    std::unordered_map<uint64_t, ObjectId> remap;
};

// Constant initialisation makes a lookup during static start-up see a count of 0 until the table
// is first used.
constinit const ObjectSlot* g_objectSlots = nullptr;
constinit uint32_t g_objectSlotCount = 0;

namespace {

using Slot = ObjectSlot;

class ObjectTable {
public:
    ObjectTable() { publish(); }
    // Reuses the most recently freed slot before growing. Passing null reserves the slot: it is
    // taken, but holds no object until bind.
    ObjectId allocate(Object* o) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            slots_.emplace_back();
            index = static_cast<uint32_t>(slots_.size() - 1);
            // Needed even if the storage did not move, because the published count has to cover
            // the new slot.
            publish();
        }
        slots_[index].object = o;
        return ObjectId{index, slots_[index].generation};
    }
    void release(ObjectId id) {
        Slot& s = slots_[id.index];
        assert(s.generation == id.generation);
        s.object = nullptr;
        // Raising the generation before the slot is freed invalidates old handles: after {5, 2} is
        // released, the next object in slot 5 gets {5, 3}.
        ++s.generation;
        free_.push_back(id.index);
    }
    void bind(ObjectId id, Object* o) {
        assert(slots_[id.index].generation == id.generation && !slots_[id.index].object);
        slots_[id.index].object = o;
    }
private:
    // The inline lookup reads the storage through these; they move with every growth.
    void publish() {
        g_objectSlots = slots_.data();
        g_objectSlotCount = static_cast<uint32_t>(slots_.size());
    }

    std::vector<Slot> slots_{Slot{}};  // slot 0 is "none"
    std::vector<uint32_t> free_;
};

ObjectTable& table() {
    static auto* t = new ObjectTable();  // never destroyed: static handles may outlive everything
    return *t;
}

// Set on the frame-loop thread for the duration of cloneTree. Thread-local, so that a handle copied
// on another thread meanwhile (inside a closure on its way to the frame loop) is never remapped.
thread_local CopyContext* g_copy = nullptr;

// Packs both halves without overlap, so ids that share a slot but differ in generation stay
// distinct keys.
uint64_t key(ObjectId id) { return (uint64_t{id.index} << 32) | id.generation; }

}  // namespace

ObjectId reserveId() { return table().allocate(nullptr); }
void mapCopy(CopyContext& ctx, ObjectId from, ObjectId to) { ctx.remap[key(from)] = to; }

ObjectId remapForCopy(ObjectId id) {
    // Outside a clone, and for a null id, there is nothing to redirect.
    if (!g_copy || !id) return id;
    auto it = g_copy->remap.find(key(id));
    // A handle to something outside the cloned tree is not in the map, so the copy goes on
    // pointing at the same object as the original.
    return it == g_copy->remap.end() ? id : it->second;
}

}  // namespace detail

Object::Object() : id_(detail::table().allocate(this)) {}
Object::Object(ObjectKind kind, const void* tag) : id_(detail::table().allocate(this)), kind_(kind), typeTag_(tag) {}
// A copy never shares its source's id. During cloneTree it takes the id reserved for it, which
// bind expects to be still empty, so each original can be copied only once per clone; otherwise it
// gets a fresh id.
Object::Object(const Object& src) : kind_(src.kind_), typeTag_(src.typeTag_) {
    if (detail::g_copy) {
        auto it = detail::g_copy->remap.find(detail::key(src.id_));
        if (it != detail::g_copy->remap.end()) {
            id_ = it->second;
            detail::table().bind(id_, this);
            return;
        }
    }
    id_ = detail::table().allocate(this);
}
// As the base destructor this runs last, so the id still leads to the object while the derived
// destructor and members are being torn down.
Object::~Object() { detail::table().release(id_); }

// ---- Transform ----

void Transform::changed() {
    if (Scene* s = owner_->scene_) s->transformChanged(*owner_);
}

Transform* Transform::parent() const { return owner_->parent_ ? &owner_->parent_->transform_ : nullptr; }

Mat4 Transform::localMatrix() const {
    // Applies scale first, then rotation, then translation. With scale 2, a 90° turn about y and
    // position (0, 0, 5), the local point (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (0,
    // 0, 3).
    Mat4 m = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

Mat4 Transform::localToWorldMatrix() const {
    // Nothing is cached: each call walks up to the root, so its cost grows with depth.
    const Transform* p = parent();
    return p ? p->localToWorldMatrix() * localMatrix() : localMatrix();
}

// Needs non-zero scales on this object and its ancestors, as a matrix that flattens an axis has no
// inverse.
Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vec3 Transform::position() const {
    const Transform* p = parent();
    // The object's own rotation and scale do not move its origin, so the parent's matrix is
    // enough.
    return p ? Vec3(p->localToWorldMatrix() * Vec4(localPosition_, 1.0f)) : localPosition_;
}

void Transform::setPosition(const Vec3& world) {
    const Transform* p = parent();
    localPosition_ = p ? Vec3(p->worldToLocalMatrix() * Vec4(world, 1.0f)) : world;
    changed();
}

Quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? glm::normalize(p->rotation() * localRotation_) : localRotation_;
}

void Transform::setRotation(const Quat& world) {
    const Transform* p = parent();
    // World rotation is parent times local, hence the parent's inverse on the left. Normalising
    // keeps rounding errors from building up over repeated turns.
    localRotation_ = glm::normalize(p ? glm::inverse(p->rotation()) * world : world);
    changed();
}

Vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    // Multiplies axis by axis and ignores rotation, so it is only approximate under a turned
    // child: with a parent scaled (2, 1, 1) and a child turned 90° about z, this gives (2, 1, 1)
    // although the stretch falls on the child's y.
    return p ? p->lossyScale() * localScale_ : localScale_;
}

Vec3 Transform::transformPoint(const Vec3& local) const { return Vec3(localToWorldMatrix() * Vec4(local, 1.0f)); }

Vec3 Transform::inverseTransformPoint(const Vec3& world) const {
    return Vec3(worldToLocalMatrix() * Vec4(world, 1.0f));
}

void Transform::rotate(const Vec3& eulerDegrees, bool worldAxes) {
    const Quat turn = quatFromEuler(eulerDegrees);
    // A turn on the left acts about world axes, one on the right about the object's own.
    if (worldAxes) setRotation(turn * rotation());
    else setLocalRotation(localRotation_ * turn);
}

// ---- GameObject ----

GameObject::GameObject(std::string name)
    : Object(ObjectKind::GameObject, &detail::typeTag<GameObject>), name_(std::move(name)) {}
// Copies identity and name only; cloneTree fills in the remaining fields, the components and the
// children.
GameObject::GameObject(const GameObject& src, CloneTag) : Object(src), name_(src.name_) {}

GameObject::~GameObject() {
    // Children and components go first, while this object (their owner) is still whole.
    children_.clear();
    components_.clear();
}

std::unique_ptr<GameObject> GameObject::create(std::string name) {
    return std::unique_ptr<GameObject>(new GameObject(std::move(name)));
}

bool GameObject::activeInTree() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->activeSelf_) return false;
    return true;
}

bool GameObject::activeInHierarchy() const { return scene_ != nullptr && activeInTree(); }

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    // Must be read before the flag changes, since propagateActivation compares the state before
    // with the state after.
    const bool was = activeInHierarchy();
    activeSelf_ = active;
    propagateActivation(was);
}

void GameObject::propagateActivation(bool wasActive) {
    const bool now = activeInHierarchy();
    // Only a change in the effective state counts: switching on a child under an inactive parent
    // is false before and after, so the scene hears nothing.
    if (!scene_ || wasActive == now || !scene_->isLoaded()) return;
    if (now) scene_->objectActivated(*this);
    else scene_->objectDeactivated(*this);
}

std::vector<GameObject*> GameObject::children() const {
    std::vector<GameObject*> out;
    out.reserve(children_.size());
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

size_t GameObject::siblingIndex() const {
    // A root's siblings are the scene's roots, so an object without a parent must be in a scene
    // here.
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    return 0;
}

GameObject* GameObject::findChild(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

GameObject& GameObject::addChild(std::unique_ptr<GameObject> child) {
    assert(!scene_ && !child->scene_ && "addChild builds detached hierarchies only");
    // Taken before the move, after which child is null.
    GameObject& c = *child;
    adoptChild(std::move(child));
    return c;
}

void GameObject::adoptChild(std::unique_ptr<GameObject> child) {
    child->parent_ = this;
    // The whole subtree has to agree on its scene. No activation is reported here; setParent does
    // that once the move is complete.
    child->setSceneRecursive(scene_);
    children_.push_back(std::move(child));
}

std::unique_ptr<GameObject> GameObject::releaseChild(GameObject& child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == &child) {
            auto owned = std::move(*it);
            children_.erase(it);
            // scene_ is left as it was; whoever takes the object over is responsible for it.
            owned->parent_ = nullptr;
            return owned;
        }
    }
    return nullptr;
}

void GameObject::setSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& c : children_) c->setSceneRecursive(scene);
}

void GameObject::setParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    assert(scene_ && (!newParent || newParent->scene_ == scene_));
    for (const GameObject* g = newParent; g; g = g->parent_) assert(g != this && "cycle in hierarchy");
    // The world pose and active state have to be read while the old parent is still linked,
    // because both are computed through it.
    const Vec3 pos = transform_.position();
    const Quat rot = transform_.rotation();
    const Vec3 scale = transform_.lossyScale();
    const bool was = activeInHierarchy();
    // Holds the object while it belongs to neither list; without it, removal from the old one
    // would destroy it.
    std::unique_ptr<GameObject> self;
    if (parent_) {
        self = parent_->releaseChild(*this);
    } else {
        auto& roots = scene_->roots_;
        auto it = std::find_if(roots.begin(), roots.end(), [&](auto& r) { return r.get() == this; });
        assert(it != roots.end());
        self = std::move(*it);
        roots.erase(it);
    }
    if (newParent) {
        newParent->adoptChild(std::move(self));
    } else {
        parent_ = nullptr;
        scene_->roots_.push_back(std::move(self));
    }
    if (worldPositionStays) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        const Vec3 ps = newParent ? newParent->transform_.lossyScale() : Vec3(1.0f);
        // Divides out the new parent's scale: world scale 6 under a parent of 2 gives local scale
        // 3. Where the parent's scale is 0 no local value could restore it, so the old world scale
        // is stored instead.
        transform_.setLocalScale(Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                                      ps.z != 0 ? scale.z / ps.z : scale.z));
    }
    transform_.changed();  // a new parent may mean a new body for its colliders
    propagateActivation(was);
}

void GameObject::attachComponent(std::unique_ptr<Component> component) {
    // The owner is set and the component stored before the scene is told, so componentAttached
    // sees it in place. The reference survives the move, as only the pointer changes hands.
    component->owner_ = this;
    Component& c = *component;
    components_.push_back(std::move(component));
    if (scene_) scene_->componentAttached(c);
}

// Hands ownership to the caller, or null if the component is not on this object. The scene is not
// told.
std::unique_ptr<Component> GameObject::detachComponent(Component& component) {
    auto it = std::find_if(components_.begin(), components_.end(), [&](auto& c) { return c.get() == &component; });
    if (it == components_.end()) return nullptr;
    auto owned = std::move(*it);
    components_.erase(it);
    return owned;
}

std::unique_ptr<GameObject> GameObject::cloneTree() const {
    detail::CopyContext ctx;
    // Copying a component may itself start a clone; saving the outer context lets that inner call
    // finish and the outer one carry on with its own map.
    detail::CopyContext* outer = detail::g_copy;
    detail::g_copy = &ctx;
    struct Copier {
        // Gives every object and component of the hierarchy a reserved identity for its copy, so
        // handles to any of them (also to ones copied later) are remapped while copying.
        static void reserve(const GameObject& src, detail::CopyContext& ctx) {
            detail::mapCopy(ctx, src.objectId(), detail::reserveId());
            for (auto& c : src.components_)
                if (!c->destroyPending_) detail::mapCopy(ctx, c->objectId(), detail::reserveId());
            for (auto& ch : src.children_)
                if (!ch->destroyPending_) reserve(*ch, ctx);
        }
        static std::unique_ptr<GameObject> copy(const GameObject& src) {
            std::unique_ptr<GameObject> dst(new GameObject(src, CloneTag{}));
            dst->tag_ = src.tag_;
            dst->levelSave_ = src.levelSave_;
            dst->activeSelf_ = src.activeSelf_;
            // Written directly rather than through the setters, since the copy is in no scene and
            // there is nobody to notify.
            dst->transform_.localPosition_ = src.transform_.localPosition_;
            dst->transform_.localRotation_ = src.transform_.localRotation_;
            dst->transform_.localScale_ = src.transform_.localScale_;
            for (auto& c : src.components_) {
                if (c->destroyPending_) continue;
                // The context is active during this call, so handles that go through remapForCopy
                // change over here. The copy gets its new owner only afterwards, so copying code
                // cannot count on it.
                std::unique_ptr<Component> cc = c->clone_(*c);
                // Carried over so that the copy can be cloned in its turn.
                cc->clone_ = c->clone_;
                cc->hooks_ = c->hooks_;
                cc->owner_ = dst.get();
                dst->components_.push_back(std::move(cc));
            }
            for (auto& ch : src.children_) {
                if (ch->destroyPending_) continue;
                auto copy = Copier::copy(*ch);
                copy->parent_ = dst.get();
                dst->children_.push_back(std::move(copy));
            }
            return dst;
        }
    };
    // This order matters: if a component on the first child refers to the second, the second's new
    // id must exist before the first is copied.
    Copier::reserve(*this, ctx);
    auto result = Copier::copy(*this);
    // From here on copied handles keep their targets again. The result is detached: no parent, no
    // scene, and no activation reported yet.
    detail::g_copy = outer;
    return result;
}

}  // namespace engine
