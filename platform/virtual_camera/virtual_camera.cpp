/*
 * Computes a goal position and aim for the rig and writes the result to its own object and the
 * optional output. snap and lateUpdate share desiredPosition for the goal and place for the
 * writing; snap goes there at once, while lateUpdate covers only a damped share each frame.
 */
#include "platform/virtual_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/time.h"

namespace platform::vcam {

namespace {

using engine::Quat;
using engine::Vec3;

}  // namespace

void VirtualCamera::setFollow(engine::GameObject* target) { follow = engine::Handle<engine::GameObject>(target); }

Vec3 VirtualCamera::desiredPosition() const {
    const engine::GameObject* t = follow.get();
    if (!t) return transform().position();
    Vec3 offset = followOffset;
    if (offsetSpace == OffsetSpace::TargetHeading) {
        const Vec3 fwd = t->transform().forward();
        // Forward (0, 0, 1) gives 0 degrees and (1, 0, 0) gives 90. The y part is ignored, so a
        // target that pitches does not tilt the offset.
        const float yaw = glm::degrees(std::atan2(fwd.x, fwd.z));
        offset = engine::angleAxis(yaw, engine::kUp) * offset;
    }
    return t->transform().position() + offset;
}

void VirtualCamera::snap() {
    const Vec3 p = desiredPosition();
    const engine::GameObject* aim = lookAt.get();
    place(p, aim ? engine::lookRotation(p, aim->transform().position(), transform().rotation()) : transform().rotation());
}

void VirtualCamera::lateUpdate() {
    const float dt = time().deltaTime();
    Vec3 p = transform().position();
    if (follow.get()) {
        const Vec3 want = desiredPosition();
        // Each axis closes its own share of the gap: with 10 units left and a share of 0.25 it
        // moves 2.5.
        for (int i = 0; i < 3; ++i) p[i] += (want[i] - p[i]) * engine::dampedShare(damping[i], dt);
    }
    Quat q = transform().rotation();
    if (const engine::GameObject* aim = lookAt.get()) {
        // The aim starts from the damped p, because the transform still holds the old position
        // until place runs.
        const Quat want = engine::lookRotation(p, aim->transform().position(), q);
        q = glm::slerp(q, want, engine::dampedShare(aimDamping, dt));
    }
    place(p, q);
}

void VirtualCamera::place(const Vec3& position, const Quat& rotation) {
    transform().setPosition(position);
    transform().setRotation(rotation);
    // An output that is the rig's own object was already written above.
    if (engine::GameObject* out = output.get(); out && out != &gameObject()) {
        out->transform().setPosition(position);
        out->transform().setRotation(rotation);
    }
}

}  // namespace platform::vcam
