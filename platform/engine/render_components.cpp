/*
 * Measures meshes and converts points, rays and matrices between world, camera and screen space.
 * The camera conversions work from the object's position and rotation, and the size in pixels
 * comes from the engine's renderer at each call. Half the view's height at a depth is the shared
 * quantity: the point conversions scale by it in opposite directions, and rays are built on the
 * screen-to-world one. The projection matrix uses the same field of view or orthographic size, so
 * picking agrees with drawing.
 */
#include "platform/engine/render_components.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"

namespace engine {

Vec3 Mesh::boundsMin() const {
    if (vertices.empty()) return Vec3(0);
    Vec3 m(std::numeric_limits<float>::max());
    for (const auto& v : vertices) m = glm::min(m, v);
    return m;
}

Vec3 Mesh::boundsMax() const {
    if (vertices.empty()) return Vec3(0);
    Vec3 m(std::numeric_limits<float>::lowest());
    for (const auto& v : vertices) m = glm::max(m, v);
    return m;
}

// Transforms the eight corners of each mesh's local box, not its vertices, so the result can be
// larger than the tightest box when an object is rotated. Bits 0, 1 and 2 of c pick max or min for
// x, y and z: c = 5 takes b.x, a.y, b.z.
std::optional<Bounds> meshBounds(const GameObject& root) {
    Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    auto visit = [&](const GameObject& g, auto& self) -> void {
        auto* filter = g.getComponent<MeshFilter>();
        auto* renderer = g.getComponent<MeshRenderer>();
        if (filter && filter->sharedMesh && !filter->sharedMesh->vertices.empty() && renderer && renderer->enabled()) {
            const Mat4 m = g.transform().localToWorldMatrix();
            const Vec3 a = filter->sharedMesh->boundsMin(), b = filter->sharedMesh->boundsMax();
            for (int c = 0; c < 8; ++c) {
                const Vec3 w(m * Vec4((c & 1) ? b.x : a.x, (c & 2) ? b.y : a.y, (c & 4) ? b.z : a.z, 1.0f));
                lo = glm::min(lo, w);
                hi = glm::max(hi, w);
            }
        }
        for (size_t i = 0; i < g.childCount(); ++i)
            if (g.child(i).activeSelf()) self(g.child(i), self);
    };
    visit(root, visit);
    // The box starts inside out, so it still is when no mesh was found.
    if (lo.x > hi.x) return std::nullopt;
    return Bounds{lo, hi};
}

int Camera::pixelWidth() const { return engine().renderer().width(); }
int Camera::pixelHeight() const { return engine().renderer().height(); }
float Camera::aspect() const {
    const int h = pixelHeight();
    return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

namespace {

// Half the view's height in world units at a depth.
float halfHeightAt(const Camera& cam, float depth) {
    // An orthographic view is equally high at every depth; a perspective one grows with it, so 60
    // degrees at depth 10 gives tan(30°) * 10, about 5.77.
    if (cam.orthographic) return cam.orthographicSize;
    return std::tan(glm::radians(cam.fieldOfView) * 0.5f) * depth;
}

}  // namespace

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    const Transform& t = transform();
    const Vec3 local = glm::inverse(t.rotation()) * (world - t.position());
    float halfH = halfHeightAt(*this, local.z);
    // A perspective view has no height at the camera's own depth; a tiny value of the same sign
    // avoids dividing by zero.
    if (std::abs(halfH) < 1e-12f) halfH = halfH < 0 ? -1e-12f : 1e-12f;
    const float halfW = halfH * aspect();
    const float w = static_cast<float>(pixelWidth());
    const float h = static_cast<float>(pixelHeight());
    return Vec3((local.x / halfW + 1.0f) * 0.5f * w, (local.y / halfH + 1.0f) * 0.5f * h, local.z);
}

Vec3 Camera::screenToWorldPoint(const Vec3& screen) const {
    const Transform& t = transform();
    // At least one pixel, so that an empty screen doesn't divide by zero.
    const float w = static_cast<float>(std::max(pixelWidth(), 1));
    const float h = static_cast<float>(std::max(pixelHeight(), 1));
    const float halfH = halfHeightAt(*this, screen.z);
    const float halfW = halfH * aspect();
    const Vec3 local((screen.x / w * 2.0f - 1.0f) * halfW, (screen.y / h * 2.0f - 1.0f) * halfH, screen.z);
    return t.position() + t.rotation() * local;
}

Ray Camera::screenPointToRay(const Vec2& screen) const {
    Ray r;
    r.origin = screenToWorldPoint(Vec3(screen, nearClipPlane));
    if (orthographic) {
        r.direction = transform().forward();
    } else {
        // The near-plane point seen from the camera gives the direction; with a near plane at 0
        // the two coincide, and the forward stands in.
        const Vec3 d = r.origin - transform().position();
        const float len = glm::length(d);
        r.direction = len > 0 ? d / len : transform().forward();
    }
    return r;
}

Mat4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    return glm::mat4_cast(glm::inverse(t.rotation())) * glm::translate(Mat4(1.0f), -t.position());
}

Mat4 Camera::projectionMatrix() const {
    if (orthographic) {
        const float halfH = orthographicSize;
        const float halfW = halfH * aspect();
        return glm::orthoLH_NO(-halfW, halfW, -halfH, halfH, nearClipPlane, farClipPlane);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

Camera* Camera::main(const Scene& scene) {
    Camera* tagged = nullptr;
    Camera* first = nullptr;
    scene.forEachObject([&](GameObject& g) {
        // The walk can't be cut short, so a tagged camera found earlier turns the remaining calls
        // into no-ops.
        if (tagged || !g.activeInHierarchy()) return;
        for (Camera* c : g.getComponents<Camera>()) {
            if (!c->enabled()) continue;
            if (!first) first = c;
            if (g.compareTag("MainCamera")) {
                tagged = c;
                return;
            }
        }
    });
    return tagged ? tagged : first;
}

}  // namespace engine
