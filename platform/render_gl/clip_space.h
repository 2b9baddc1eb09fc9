#pragma once
// The one place where the engine's camera frame becomes OpenGL's clip space.
#include "platform/engine/math.h"
#include "platform/engine/render_components.h"

namespace platform::render_gl {

// World point (left-handed, z forward) to OpenGL clip coordinates for this camera.
engine::Mat4 glClipFromWorld(const engine::Camera& camera);
// The same for an explicit camera: a projection as Camera::projectionMatrix and a world-to-camera
// matrix as Camera::worldToCameraMatrix.
engine::Mat4 glClipFromWorld(const engine::Mat4& projection, const engine::Mat4& worldToCamera);

}  // namespace platform::render_gl
