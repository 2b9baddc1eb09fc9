/*
 * Steers the scene camera around a pivot from mouse, wheel, touch and the F key. The view is held
 * as pivot, yaw, pitch and distance; orbit, zoom, pan and lookAt change these and then call apply,
 * which enforces the limits and writes the camera's transform. The state is the master: once a
 * view is placed, the camera is not read back for it, so a transform set elsewhere is overwritten
 * at the next apply. Fingers go through a small state machine kept in fingerDrag_ between frames.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/runtime_editor.h"

namespace platform::runtime_editor {

using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kMaxPitch = 89.0f;
constexpr float kDefaultDistance = 10.0f;

// True when a one-finger drag would move the selected object. A drag component with no required
// selectable counts at once; one whose selectable is set but gone or not selected does not.
bool selectionFollowsFingers(const engine::GameObject* g) {
    if (!g) return false;
    auto* drag = g->getComponent<platform::touch::DragTranslate>();
    if (!drag || !drag->isActiveAndEnabled()) return false;
    const platform::touch::Selectable* s = drag->requiredSelectable.get();
    return !drag->requiredSelectable.id() || (s && s->isSelected());
}

// Half the narrower of the view's two angles, in radians.
float halfViewAngle(const engine::Camera& cam) {
    // On a tall view the horizontal angle is the narrower: 60 degrees at aspect 0.5 gives halves
    // of 30 and about 16.1, so 16.1 is returned.
    const float halfV = glm::radians(cam.fieldOfView) * 0.5f;
    const float halfH = std::atan(std::tan(halfV) * cam.aspect());
    return std::min(halfV, halfH);
}

}  // namespace

engine::Camera* SceneView::sceneCamera() const {
    if (engine::Camera* c = camera.get()) return c;
    return engine::Camera::main(scene());
}

// The first finger wins over the mouse while there is any touch.
ScenePointer SceneView::pointer() const {
    const auto fingers = platform::touch::TouchInput::current();
    if (!fingers.empty()) return ScenePointer{fingers.front().screenPosition};
    return ScenePointer{input().mousePosition()};
}

void SceneView::awake() {
    // A lookAt made before this has set placed_ and must not be overwritten. With no camera yet,
    // placed_ stays false and update tries again.
    if (!placed_) takeViewFromCamera();
}

void SceneView::takeViewFromCamera() {
    engine::Camera* cam = sceneCamera();
    if (!cam) return;
    const Vec3 pos = cam->transform().position();
    const Vec3 f = cam->transform().forward();
    yaw_ = glm::degrees(std::atan2(f.x, f.z));
    // Rounding can push the component slightly past 1, where asin would give NaN; hence the clamp.
    pitch_ = glm::degrees(std::asin(std::clamp(-f.y, -1.0f, 1.0f)));
    // Looking down, the pivot goes where the view ray meets y = 0: from height 5 with f.y = -0.5
    // the distance is 10. A level or upward view has no such point ahead and takes the default
    // distance.
    if (f.y < -1e-3f) {
        distance_ = -pos.y / f.y;
        pivot_ = pos + f * distance_;
    } else {
        distance_ = kDefaultDistance;
        pivot_ = pos + f * distance_;
    }
    placed_ = true;
    apply();
}

void SceneView::lookAt(Vec3 pivot, float yawDegrees, float pitchDegrees, float distance) {
    pivot_ = pivot;
    yaw_ = yawDegrees;
    pitch_ = pitchDegrees;
    distance_ = distance;
    placed_ = true;
    apply();
}

void SceneView::apply() {
    yaw_ = std::fmod(yaw_, 360.0f);
    // Distance is limited before the height check because that check divides by it.
    distance_ = std::clamp(distance_, minDistance, maxDistance);
    pitch_ = std::clamp(pitch_, -kMaxPitch, kMaxPitch);
    // Camera height = pivot.y + distance * sin(pitch): never below minHeight.
    const float needed = (minHeight - pivot_.y) / distance_;
    // needed is the sine of the lowest allowed pitch. With the pivot at 0, minHeight 0.5 and
    // distance 10 it is 0.05, so the pitch is raised to about 2.9 degrees.
    if (needed > std::sin(glm::radians(pitch_))) {
        if (needed <= std::sin(glm::radians(kMaxPitch))) {
            pitch_ = glm::degrees(std::asin(needed));
        } else {
            // Even the steepest pitch is too low at this distance, so the camera also backs off,
            // as far as maxDistance permits.
            pitch_ = kMaxPitch;
            distance_ = std::min(maxDistance, (minHeight - pivot_.y) / std::sin(glm::radians(kMaxPitch)));
        }
    }
    engine::Camera* cam = sceneCamera();
    if (!cam) return;
    const engine::Quat rotation = engine::quatFromEuler(Vec3(pitch_, yaw_, 0));
    cam->transform().setRotation(rotation);
    cam->transform().setPosition(pivot_ - rotation * engine::kForward * distance_);
}

void SceneView::orbit(float yawDegrees, float pitchDegrees) {
    yaw_ += yawDegrees;
    pitch_ += pitchDegrees;
    apply();
}

void SceneView::zoom(float factor) {
    // Written as a negation so that NaN is refused too; one bad factor would otherwise stay in
    // distance_.
    if (!(factor > 0) || !std::isfinite(factor)) return;
    distance_ *= factor;
    apply();
}

void SceneView::pan(Vec2 from, Vec2 to) {
    engine::Camera* cam = sceneCamera();
    if (!cam || from == to) return;
    // Keep the ground point (the pivot's level) under the pointer when both rays meet it nearby.
    const engine::Plane level = engine::Plane::through(engine::kUp, pivot_);
    const engine::Ray a = cam->screenPointToRay(from), b = cam->screenPointToRay(to);
    float ta = 0, tb = 0;
    const float far = distance_ * 10.0f;
    if (level.raycast(a, ta) && level.raycast(b, tb) && ta < far && tb < far) {
        // Moving the pivot by the difference carries the camera along, so the point seen at from
        // ends up at to. Both points lie on the pivot's level, so its height does not change.
        pivot_ += a.pointAt(ta) - b.pointAt(tb);
    } else {
        // Looking over the horizon: move in the view's plane at the pivot's depth.
        const float perPixel = 2.0f * distance_ * std::tan(glm::radians(cam->fieldOfView) * 0.5f) /
                               static_cast<float>(std::max(cam->pixelHeight(), 1));
        // perPixel is the world size of one pixel at the pivot's depth: distance 10, a 60 degree
        // view and 1000 pixels of height give about 0.0115.
        const Vec2 d = (to - from) * perPixel;
        pivot_ -= cam->transform().right() * d.x + cam->transform().up() * d.y;
    }
    apply();
}

// Keeps the current yaw and pitch. An object without mesh bounds is framed about its position with
// a radius of 0.5, and the lower bound of 0.1 keeps tiny meshes from pulling the camera right up
// to them.
void SceneView::focus(const engine::GameObject& object) {
    engine::Camera* cam = sceneCamera();
    if (!cam) return;
    Vec3 centre = object.transform().position();
    float radius = 0.5f;
    if (const auto b = engine::meshBounds(object)) {
        centre = b->centre();
        radius = std::max(glm::length(b->size()) * 0.5f, 0.1f);
    }
    // The bounding sphere spans about half of the narrower view angle.
    lookAt(centre, yaw_, pitch_, radius / std::sin(halfViewAngle(*cam) * 0.5f));
}

void SceneView::update() {
    if (!placed_) takeViewFromCamera();
    const engine::Input& in = input();
    const Vec2 delta(in.getAxis("Mouse X") * engine::Input::kPixelsPerMouseUnit,
                     in.getAxis("Mouse Y") * engine::Input::kPixelsPerMouseUnit);
    // The frame a button goes down the pointer may have jumped to it: that is no drag yet.
    if (in.getMouseButton(1) && !in.getMouseButtonDown(1))
        orbit(delta.x * orbitDegreesPerPixel, -delta.y * orbitDegreesPerPixel);
    if (in.getMouseButton(2) && !in.getMouseButtonDown(2)) pan(in.mousePosition() - delta, in.mousePosition());
    // The power makes notches multiply: at 0.1 per notch, two give 0.81 and one back gives about
    // 1.11, so equal turns in both directions cancel out.
    if (const float notches = in.mouseScrollDelta().y; notches != 0)
        zoom(std::pow(1.0f - zoomPerNotch, notches));
    handleFingers();
    if (in.getKeyDown(engine::Key::F) && !in.getKey(engine::Key::LeftControl) && !in.getKey(engine::Key::RightControl))
        if (EditorService* e = editor.get())
            if (engine::GameObject* g = e->activeObject()) focus(*g);
}

void SceneView::handleFingers() {
    const auto fingers = platform::touch::TouchInput::current();
    if (fingers.empty()) {
        fingerDrag_ = FingerDrag::None;
        return;
    }
    if (fingers.size() >= 2) {
        // Two fingers pan with their mean movement and zoom with their spread.
        fingerDrag_ = FingerDrag::Ignored;
        const auto& a = fingers[0];
        const auto& b = fingers[1];
        // A finger that has just landed has no earlier position to measure from.
        if (!a.down && !b.down) {
            pan((a.lastScreenPosition + b.lastScreenPosition) * 0.5f, (a.screenPosition + b.screenPosition) * 0.5f);
            const float before = glm::length(b.lastScreenPosition - a.lastScreenPosition);
            const float now = glm::length(b.screenPosition - a.screenPosition);
            // Spreading from 100 to 200 pixels gives 0.5 and halves the distance. Spreads of a
            // pixel or less are skipped, as their ratio would jump or divide by zero.
            if (before > 1.0f && now > 1.0f) zoom(before / now);
        }
        return;
    }
    const auto& f = fingers[0];
    // What the finger may do is settled once, at its press: it can orbit only if it lands on no
    // object and the selection would not move with it.
    if (f.down) {
        EditorService* e = editor.get();
        const bool empty = !e || !e->objectAt(f.screenPosition);
        const bool movesSelection = e && selectionFollowsFingers(e->activeObject());
        fingerDrag_ = empty && !movesSelection ? FingerDrag::Pending : FingerDrag::Ignored;
    }
    if (fingerDrag_ == FingerDrag::Pending &&
        glm::length(f.screenPosition - f.startScreenPosition) > platform::touch::TouchInput::kTapPixels)
        fingerDrag_ = FingerDrag::Orbit;
    // Reached in the same frame that Pending turns into Orbit, so turning starts with that frame's
    // movement; the earlier movement within the tap limit is not made up.
    if (fingerDrag_ == FingerDrag::Orbit) {
        const Vec2 d = f.screenDelta();
        orbit(d.x * orbitDegreesPerPixel, -d.y * orbitDegreesPerPixel);
    }
    if (f.up) fingerDrag_ = FingerDrag::None;
}

}  // namespace platform::runtime_editor
