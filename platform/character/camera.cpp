/*
 * Moves a camera to the pose its current motor works out from a target object. The controller
 * passes in its own present pose and writes back the result, so a motor that eases starts from
 * where the last placement left it. Motors only compute and change no transform.
 */
#include <algorithm>
#include <cmath>

#include "platform/character.h"
#include "platform/engine/time.h"

namespace platform::character {

namespace {

using engine::Quat;
using engine::Vec3;

// The target's heading: its turn about the vertical, in degrees.
float headingOf(const engine::GameObject& target) {
    const Vec3 f = target.transform().forward();
    // With x as the first argument, a target facing +z has heading 0 and one facing +x has 90.
    return glm::degrees(std::atan2(f.x, f.z));
}

// Upright and facing the heading, tilted down by pitch.
Quat headingRotation(float heading, float pitch) { return engine::quatFromEuler({pitch, heading, 0}); }

}  // namespace

CameraPose FirstPersonMotor::pose(const CameraPose&, const engine::GameObject& target, float) const {
    const float heading = headingOf(target);
    const Vec3 eye = target.transform().position() + engine::angleAxis(heading, engine::kUp) * eyeOffset;
    return {eye, headingRotation(heading, pitch)};
}

CameraPose FollowMotor::pose(const CameraPose& from, const engine::GameObject& target, float dt) const {
    const float heading = headingOf(target);
    const Vec3 want = target.transform().position() + engine::angleAxis(heading, engine::kUp) * offset;
    Vec3 p = from.position;
    // Each axis closes its own share of the gap: with a share of 0.25, a gap of 8 shrinks to 6.
    // The offset is already turned by the heading, so damping follows the axes of position, not
    // the target's sides.
    for (int i = 0; i < 3; ++i) p[i] += (want[i] - p[i]) * engine::dampedShare(damping[i], dt);
    return {p, headingRotation(heading, pitch)};
}

CameraPose TargetMotor::pose(const CameraPose& from, const engine::GameObject& target, float) const {
    const Vec3 targetAt = target.transform().position();
    // standOffset is added unturned, so the target's heading doesn't swing the camera round.
    const Vec3 at = (stand == TargetMotorStand::OwnPlace ? transform().position() : targetAt) + standOffset;
    return {at, engine::lookRotation(at, targetAt + aimOffset, from.rotation)};
}

void CameraController::place(float dt) {
    const CameraMotor* motor = currentCameraMotor.get();
    const engine::GameObject* t = target.get();
    if (!motor || !t) return;
    const CameraPose now{transform().position(), transform().rotation()};
    const CameraPose next = motor->pose(now, *t, dt);
    transform().setPosition(next.position);
    transform().setRotation(next.rotation);
}

void CameraController::lateUpdate() { place(time().deltaTime()); }

}  // namespace platform::character
