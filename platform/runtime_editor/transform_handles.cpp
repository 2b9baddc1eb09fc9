/*
 * Lets the user move, rotate or scale the selected object by dragging handles drawn over it.
 * lateUpdate builds the handle geometry from the camera and target, stores it in drawn_ and draws
 * it; the next update picks and drags against that stored geometry, so a press is judged by what
 * was on screen. A drag runs through beginDrag, continueDrag and endDrag, with drag_ holding the
 * state at the press, and it ends in one undo record. grabPoint and dragPointFor answer the
 * reverse question: where to press and release for a given result.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/runtime_editor.h"
#include "platform/runtime_editor/handle_geometry.h"

namespace platform::runtime_editor {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

// Indexed by the numeric value of HandlePart, so the order here must match the enum's.
constexpr const char* kPartNames[] = {"None",    "MoveX",   "MoveY",   "MoveZ",  "MoveXY", "MoveYZ", "MoveXZ",
                                      "RotateX", "RotateY", "RotateZ", "ScaleX", "ScaleY", "ScaleZ", "ScaleUniform"};

// Steps in double, so a snapped 1.3 is the float nearest 1.3, as a level document writes it.
float snapTo(float value, float step) {
    // A step of zero, a negative one or NaN turns snapping off.
    if (!(step > 0)) return value;
    return static_cast<float>(std::round(static_cast<double>(value) / step) * static_cast<double>(step));
}

// The parameter along the line (origin, unit axis) of its point nearest to the ray; nothing when
// they run (nearly) parallel.
std::optional<float> nearestOnLine(const Vec3& origin, const Vec3& axis, const engine::Ray& ray) {
    // Both directions must have length 1. For the x axis through the origin and a ray from (2, 0,
    // -5) along z, b is 0 and the result is 2. The ray counts as a full line, so points behind its
    // start are not ruled out.
    const Vec3 w = origin - ray.origin;
    const float b = glm::dot(axis, ray.direction);
    const float denom = 1.0f - b * b;
    // denom is the squared sine of the angle between them; this cuts off below about 0.06 degrees,
    // where the result would shoot off.
    if (denom < 1e-6f) return std::nullopt;
    return (b * glm::dot(ray.direction, w) - glm::dot(axis, w)) / denom;
}

// Degrees from -180 to 180, positive from z to x about y. The vectors need not have length 1,
// since atan2 uses only the ratio, but axis must.
float signedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
    return glm::degrees(std::atan2(glm::dot(glm::cross(from, to), axis), glm::dot(from, to)));
}

}  // namespace

const char* handlePartName(HandlePart part) { return kPartNames[static_cast<size_t>(part)]; }

// The match is exact, including case. "None" is a valid name and gives HandlePart::None, while an
// unknown name gives nothing.
std::optional<HandlePart> handlePartFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kPartNames); ++i)
        if (name == kPartNames[i]) return static_cast<HandlePart>(i);
    return std::nullopt;
}

// What a drag holds on to from its press: the target as it was, and the press on the part.
struct TransformHandles::DragState {
    engine::Handle<GameObject> target;
    HandlePart part = HandlePart::None;
    // Given to the undo service by endDrag.
    TransformState before;
    Vec3 position0{0};  // world
    engine::Quat rotation0{1, 0, 0, 0};
    // Local, unlike the world position and rotation above, and written back as local scale.
    Vec3 scale0{1};
    // Origin and axes are copied from the press. The drawn geometry follows the object, so
    // measuring from it would mix the object's own movement into the drag.
    Vec3 origin{0};
    std::array<Vec3, 3> axes{};
    float t0 = 0;      // along the axis, at the press (move and scale arms)
    Vec3 hit0{0};      // on the plane, at the press (squares, rings)
    Vec3 lastArm{0};   // rings: the previous pointer direction from the centre, in the ring's plane
    float angle = 0;   // rings: degrees turned so far
    Vec2 start{0};     // the press, on the screen
};

// Defined here because the unique_ptr members need the complete DragState and Geometry types to be
// destroyed.
TransformHandles::TransformHandles() = default;
TransformHandles::~TransformHandles() = default;

void TransformHandles::awake() {
    if (!editor) editor = engine::Handle<EditorService>(EditorService::resolve(scene()));
}

void TransformHandles::onEnable() {
    // The filter holds a handle instead of this, so a call after the object is gone finds null and
    // answers false.
    engine().overlay().setPressFilter(engine::Handle<engine::Object>(this),
                                      [self = engine::Handle<TransformHandles>(this)](Vec2 p) {
                                          const TransformHandles* h = self.get();
                                          return h && h->isActiveAndEnabled() && h->partAt(p) != HandlePart::None;
                                      });
}

void TransformHandles::onDisable() {
    engine().overlay().clearPressFilter(engine::Handle<engine::Object>(this));
    // A drag cut short still gets its undo record.
    if (drag_) endDrag();
    drawn_.reset();
    hovered_ = HandlePart::None;
}

void TransformHandles::setMode(HandleMode mode) {
    // The held part belongs to the old mode, so its drag cannot go on under the new one.
    if (drag_) endDrag();
    mode_ = mode;
}

GameObject* TransformHandles::target() const {
    // Null unless the editor is showing its editing state and the active object is in this scene
    // and active in its hierarchy; drawing and dragging both depend on this.
    EditorService* e = editor.get();
    GameObject* g = e && e->editingShown() ? e->activeObject() : nullptr;
    if (!g || g->scene() != &scene() || !g->activeInHierarchy()) return nullptr;
    return g;
}

HandlePart TransformHandles::partAt(Vec2 screen) const {
    return drawn_ ? detail::pick(*drawn_, screen, pickPixels) : HandlePart::None;
}

namespace {

struct Grab {
    Vec3 world;
    Vec2 screen;
};

// The candidate point of the part that the handles pick as that part with the most room to the
// other parts, inside the screen.
std::optional<Grab> bestGrab(const TransformHandles::Geometry& g, HandlePart part, float pickPixels) {
    const auto& parts = detail::partsOf(g.mode);
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) return std::nullopt;
    std::optional<Grab> best;
    // Below any real room, so a point with room 0 can still be chosen.
    float bestRoom = -1;
    for (const Vec3& c : detail::grabCandidates(g, part)) {
        float depth = 0;
        const Vec2 s = g.project(c, &depth);
        // Skips points behind the camera and those within a pixel of the screen's edge.
        if (depth <= 0 || s.x < 1 || s.y < 1 || s.x > g.screen.x - 1 || s.y > g.screen.y - 1) continue;
        // Another part may lie over this one or win a tie here, and then a press would grab that
        // part instead.
        if (detail::pick(g, s, pickPixels) != part) continue;
        float room = 1e30f;
        for (HandlePart other : parts)
            if (other != part) room = std::min(room, detail::nearness(g, other, s).pixels);
        if (room > bestRoom) {
            bestRoom = room;
            best = Grab{c, s};
        }
    }
    return best;
}

}  // namespace

// Nothing when no handles are drawn, the mode does not show the part, or no candidate is on screen
// and free of other parts.
std::optional<Vec2> TransformHandles::grabPoint(HandlePart part) const {
    if (!drawn_) return std::nullopt;
    auto grab = bestGrab(*drawn_, part, pickPixels);
    if (!grab) return std::nullopt;
    return grab->screen;
}

std::optional<Vec2> TransformHandles::dragPointFor(HandlePart part, float amount) const {
    if (!drawn_) return std::nullopt;
    auto grab = bestGrab(*drawn_, part, pickPixels);
    if (!grab) return std::nullopt;
    // The inverse of the uniform case in continueDrag, which adds x and y: for 1.5 each is a
    // quarter of kUniformScalePixels, together a half, giving a factor of 1.5 again.
    if (part == HandlePart::ScaleUniform) {
        const float each = (amount - 1.0f) * kUniformScalePixels * 0.5f;
        return grab->screen + Vec2(each, each);
    }
    return drawn_->project(detail::movedGrabPoint(*drawn_, part, grab->world, amount));
}

void TransformHandles::update() {
    const engine::Input& in = input();
    const bool control = in.getKey(engine::Key::LeftControl) || in.getKey(engine::Key::RightControl);
    // Control is left for key combinations, and a running drag keeps its mode.
    if (!control && !drag_) {
        if (in.getKeyDown(engine::Key::W)) setMode(HandleMode::Move);
        if (in.getKeyDown(engine::Key::E)) setMode(HandleMode::Rotate);
        if (in.getKeyDown(engine::Key::R)) setMode(HandleMode::Scale);
    }
    const Vec2 pointer = in.mousePosition();
    if (drag_) {
        if (!drag_->target.get() || drag_->target.get() != target()) {
            endDrag();  // the selection changed or went away under the drag
        } else {
            // The pointer is applied before the button is checked, so the release position counts.
            continueDrag(pointer);
            if (!in.getMouseButton(0)) endDrag();
        }
    } else if (in.getMouseButtonDown(0) && target()) {
        // The press point, as the router fed it: what the user aimed at on the last drawn frame.
        const HandlePart part = partAt(pointer);
        if (part != HandlePart::None) {
            // May refuse the press and leave drag_ empty; continueDrag and endDrag then do
            // nothing.
            beginDrag(part, pointer);
            if (!in.getMouseButton(0)) {  // pressed and released between two frames
                continueDrag(pointer);
                endDrag();
            }
        }
    }
    hovered_ = drag_ ? dragged_ : partAt(pointer);
}

// Records the target and where the press met the part. Each early return drops the local state
// before it reaches drag_, so a press that cannot be measured starts no drag.
void TransformHandles::beginDrag(HandlePart part, Vec2 screen) {
    GameObject* g = target();
    if (!g || !drawn_) return;
    auto d = std::make_unique<DragState>();
    d->target = engine::Handle<GameObject>(g);
    d->part = part;
    d->before = TransformState::of(*g);
    d->position0 = g->transform().position();
    d->rotation0 = g->transform().rotation();
    d->scale0 = g->transform().localScale();
    d->origin = drawn_->origin;
    d->axes = drawn_->axes;
    d->start = screen;
    const engine::Ray ray = drawn_->rayAt(screen);
    const int axis = detail::axisOf(part);
    if (detail::isPlane(part)) {
        float t = 0;
        if (!engine::Plane::through(d->axes[axis], d->origin).raycast(ray, t)) return;
        d->hit0 = ray.pointAt(t);
    } else if (part >= HandlePart::RotateX && part <= HandlePart::RotateZ) {
        float t = 0;
        if (!engine::Plane::through(d->axes[axis], d->origin).raycast(ray, t)) return;
        d->hit0 = ray.pointAt(t);
        d->lastArm = d->hit0 - d->origin;
    } else if (part != HandlePart::ScaleUniform) {
        auto t = nearestOnLine(d->origin, d->axes[axis], ray);
        // continueDrag divides by t0 for the scale arms, so a press almost at the centre is
        // refused. The move arms only subtract it.
        if (!t || (part >= HandlePart::ScaleX && std::abs(*t) < 1e-4f)) return;
        d->t0 = *t;
    }
    drag_ = std::move(d);
    dragged_ = part;
}

void TransformHandles::continueDrag(Vec2 screen) {
    // With no geometry drawn the object holds still; the drag itself stays open until update ends
    // it.
    GameObject* g = drag_ ? drag_->target.get() : nullptr;
    if (!g || !drawn_) return;
    DragState& d = *drag_;
    const bool snap = input().getKey(snapKey);
    const engine::Ray ray = drawn_->rayAt(screen);
    const int axis = detail::axisOf(d.part);
    switch (d.part) {
        case HandlePart::MoveX: case HandlePart::MoveY: case HandlePart::MoveZ: {
            auto t = nearestOnLine(d.origin, d.axes[axis], ray);
            if (!t) return;
            // Measured from the press and not from the last frame, so snapping errors do not add
            // up. The movement is snapped, not the position: from 0.3 with a step of 1 the object
            // goes to 1.3.
            float delta = *t - d.t0;
            if (snap) delta = snapTo(delta, moveSnap);
            g->transform().setPosition(d.position0 + d.axes[axis] * delta);
            return;
        }
        case HandlePart::MoveXY: case HandlePart::MoveYZ: case HandlePart::MoveXZ: {
            float t = 0;
            if (!engine::Plane::through(d.axes[axis], d.origin).raycast(ray, t)) return;
            const Vec3 moved = ray.pointAt(t) - d.hit0;
            Vec3 offset(0);
            // The two axes other than the normal: for normal 2 they are 0 and 1. Each is snapped
            // by itself.
            for (int i : {(axis + 1) % 3, (axis + 2) % 3}) {
                float along = glm::dot(moved, d.axes[i]);
                if (snap) along = snapTo(along, moveSnap);
                offset += d.axes[i] * along;
            }
            g->transform().setPosition(d.position0 + offset);
            return;
        }
        case HandlePart::RotateX: case HandlePart::RotateY: case HandlePart::RotateZ: {
            float t = 0;
            if (!engine::Plane::through(d.axes[axis], d.origin).raycast(ray, t)) return;
            const Vec3 arm = ray.pointAt(t) - d.origin;
            // At the centre the pointer has no direction; the last good one is kept for the next
            // frame.
            if (glm::length(arm) < 1e-6f || glm::length(d.lastArm) < 1e-6f) return;
            // Adding up small turns lets the total pass 180: going from 170 to -170 adds 20 and
            // makes 190. A jump of more than half a turn between two frames is read as the shorter
            // way round.
            d.angle += signedAngle(d.lastArm, arm, d.axes[axis]);
            d.lastArm = arm;
            // Only the applied angle is snapped. Snapping the running total would lose turns
            // smaller than half a step.
            const float angle = snap ? snapTo(d.angle, rotateSnapDegrees) : d.angle;
            // The turn multiplies from the left because the axis is in world space.
            g->transform().setRotation(engine::angleAxis(angle, d.axes[axis]) * d.rotation0);
            return;
        }
        case HandlePart::ScaleX: case HandlePart::ScaleY: case HandlePart::ScaleZ: {
            auto t = nearestOnLine(d.origin, d.axes[axis], ray);
            if (!t) return;
            Vec3 scale = d.scale0;
            // The pull is relative to the press: grabbed at 1.2 and pulled to 1.8, a scale of 2
            // becomes 3. Pulling through the origin makes the ratio negative and mirrors the
            // object.
            scale[axis] = d.scale0[axis] * (*t / d.t0);
            if (snap) scale[axis] = snapTo(scale[axis], scaleSnap);
            // Keeps the scale off zero, where the object would be flat, and preserves its sign.
            if (std::abs(scale[axis]) < 0.01f) scale[axis] = scale[axis] < 0 ? -0.01f : 0.01f;
            g->transform().setLocalScale(scale);
            return;
        }
        case HandlePart::ScaleUniform: {
            const Vec2 moved = screen - d.start;
            // Right and up enlarge, left and down shrink; the floor stops the factor from reaching
            // zero or turning negative.
            const float factor = std::max(1.0f + (moved.x + moved.y) / kUniformScalePixels, 0.01f);
            Vec3 scale = d.scale0 * factor;
            for (int i = 0; i < 3; ++i) {
                // Each axis snaps by itself, so proportions can shift: scales 1 and 2 at factor
                // 1.3 with a step of 0.5 become 1.5 and 2.5.
                if (snap) scale[i] = snapTo(scale[i], scaleSnap);
                if (std::abs(scale[i]) < 0.01f) scale[i] = scale[i] < 0 ? -0.01f : 0.01f;
            }
            g->transform().setLocalScale(scale);
            return;
        }
        case HandlePart::None: return;
    }
}

void TransformHandles::endDrag() {
    // Emptied before the undo service is called, so no drag is open while it runs. If the target
    // is gone, nothing is recorded.
    std::unique_ptr<DragState> d = std::move(drag_);
    dragged_ = HandlePart::None;
    if (!d) return;
    GameObject* g = d->target.get();
    EditorService* e = editor.get();
    if (g && e) e->undo().recordTransform(*g, d->before);  // one step, when anything changed
}

// Runs after update, so the handles are placed where this frame's drag has put the object.
// Clearing drawn_ on the early returns also makes partAt answer None, so handles that are not
// shown cannot be grabbed.
void TransformHandles::lateUpdate() {
    GameObject* g = target();
    EditorService* e = editor.get();
    SceneView* view = e ? e->sceneView() : nullptr;
    engine::Camera* cam = view ? view->sceneCamera() : engine::Camera::main(scene());
    if (!g || !cam) {
        drawn_.reset();
        return;
    }
    const Vec3 eye = cam->transform().position();
    const Vec3 origin = g->transform().position();
    const float depth = glm::dot(origin - eye, cam->transform().forward());
    const float height = static_cast<float>(std::max(cam->pixelHeight(), 1));
    // A target at or before the near plane has no usable perspective size. An orthographic view
    // does not depend on depth and skips this test.
    if (!cam->orthographic && depth <= cam->nearClipPlane) {
        drawn_.reset();
        return;
    }
    // World length of one pixel at the target's depth, which keeps the handles the same size on
    // screen at any distance: depth 10, 60 degrees and 1000 pixels give about 0.0115, so 100
    // pixels are about 1.15 long.
    const float perPixel = cam->orthographic ? 2.0f * cam->orthographicSize / height
                                             : 2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f) / height;
    auto geo = std::make_unique<Geometry>();
    geo->mode = mode_;
    geo->origin = origin;
    // Local scale acts along the object's own axes, so the arms must follow its rotation; the
    // other modes keep the default world axes.
    if (mode_ == HandleMode::Scale) {
        const engine::Quat r = g->transform().rotation();
        geo->axes = {r * engine::kRight, r * engine::kUp, r * engine::kForward};
    }
    geo->size = sizePixels * perPixel;
    geo->clipFromWorld = cam->projectionMatrix() * cam->worldToCameraMatrix();
    geo->worldFromClip = glm::inverse(geo->clipFromWorld);
    geo->screen = Vec2(static_cast<float>(std::max(cam->pixelWidth(), 1)), height);
    geo->eye = eye;
    // Fixed anew each frame, so the squares change sides as the camera passes round the object.
    for (int i = 0; i < 3; ++i) geo->squareSide[i] = glm::dot(eye - origin, geo->axes[i]) >= 0 ? 1.0f : -1.0f;
    drawn_ = std::move(geo);
    // During a drag the held part stays lit, even when the pointer has left it.
    detail::draw(*drawn_, dragged_ != HandlePart::None ? dragged_ : hovered_, engine().overlay());
}

}  // namespace platform::runtime_editor
