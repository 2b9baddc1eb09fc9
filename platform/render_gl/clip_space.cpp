#include "platform/render_gl/clip_space.h"

namespace platform::render_gl {

// The engine's camera space is left-handed (x right, y up, z forward) and its projection maps the
// near plane to z/w = -1 and the far plane to +1. OpenGL's normalised device space has the same
// axes (x right, y up, z into the screen, depth -1 near to 1 far): OpenGL is right-handed only in
// the eye space of its old fixed pipeline, which we never use. So the engine's clip coordinates are
// OpenGL's as they are, and triangle winding is the same on screen as in the engine (the passes
// that cull back faces rely on that).
engine::Mat4 glClipFromWorld(const engine::Mat4& projection, const engine::Mat4& worldToCamera) {
    return projection * worldToCamera;
}

engine::Mat4 glClipFromWorld(const engine::Camera& camera) {
    return glClipFromWorld(camera.projectionMatrix(), camera.worldToCameraMatrix());
}

}  // namespace platform::render_gl
