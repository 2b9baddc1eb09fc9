/*
 * Ties colliders to their scene's physics world and works out exact ray hits on their shapes. A
 * collider joins the world in onEnable and leaves it in onDisable; entry_ tells whether it is in
 * one. Collider::raycast takes the world ray into local space, lets the shape's raycastLocal find
 * the nearest entry, and turns the normal back to world space. Physics::raycast and raycastAll ask
 * the scene's world and find nothing when it has none.
 */
#include "platform/engine/physics.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/physics/physics_world.h"
#include "platform/engine/render_components.h"
#include "platform/engine/scene.h"

namespace engine {

namespace {

constexpr float kEpsilon = 1e-7f;

// Solves |o + d*t - c| = r as a*t*t + b*t + k = 0 and gives the smaller root, the way in. With o =
// (0, 0, -5), d = (0, 0, 1), c = 0 and r = 1: b = -10, k = 24, disc = 4, t = 4. From inside, that
// root is negative, so there is no hit.
std::optional<float> sphereEntry(const Vec3& o, const Vec3& d, const Vec3& c, float r) {
    const Vec3 w = o - c;
    const float a = glm::dot(d, d);
    const float b = 2.0f * glm::dot(d, w);
    const float k = glm::dot(w, w) - r * r;
    // d is the world ray in local units, so a shrinks with the object's scale: only a zero
    // direction has no answer.
    if (a <= 0.0f) return std::nullopt;
    const float disc = b * b - 4.0f * a * k;
    if (disc < 0) return std::nullopt;
    const float t = (-b - std::sqrt(disc)) / (2.0f * a);
    if (t < 0) return std::nullopt;
    return t;
}

float distanceToSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // Clamping s keeps the closest point between the ends. A segment of no length, as in a capsule
    // no taller than its diameter, counts as the point a.
    const float s = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * s));
}

}  // namespace

GameObject& RaycastHit::gameObject() const { return collider->gameObject(); }

GameObject& Collision::gameObject() const { return collider->gameObject(); }
const std::string& Collision::tag() const { return collider->gameObject().tag(); }

// ---- colliders in the world ----

Collider::~Collider() {
    // Leaving the world happens in onDisable; this only covers a collider freed without its
    // destroy hooks.
    if (entry_)
        if (Scene* s = gameObject().scene(); s && s->physicsIfAny()) s->physicsIfAny()->remove(*this);
}

void Collider::onEnable() { scene().physics().add(*this); }

void Collider::onDisable() {
    if (entry_) scene().physics().remove(*this);
}

void Collider::refresh() {
    if (entry_) scene().physics().refresh(*this);
}

std::optional<Collider::LocalHit> Collider::raycastWorldMesh(const std::shared_ptr<const Mesh>& mesh, const Vec3& o,
                                                             const Vec3& d, float maxT) const {
    float t = 0;
    Vec3 n(0, 1, 0);
    if (!scene().physics().raycastMesh(mesh, o, d, maxT, t, n)) return std::nullopt;
    return LocalHit{t, n};
}

RigidBody* Collider::attachedRigidBody() const {
    return entry_ ? scene().physics().attachedBody(*this) : nullptr;
}

// ---- exact shapes ----

std::optional<RaycastHit> Collider::raycast(const Ray& worldRay, float maxDistance) const {
    const Mat4 toWorld = transform().localToWorldMatrix();
    const glm::mat3 linear(toWorld);
    if (std::abs(glm::determinant(linear)) < 1e-12f) return std::nullopt;  // flattened to nothing
    const Mat4 toLocal = glm::inverse(toWorld);
    const Vec3 o = Vec3(toLocal * Vec4(worldRay.origin, 1.0f));
    // w = 0 keeps the translation out of d, which must stay unnormalised for t to be a world
    // distance. On an object scaled by 2, a sphere of radius 1 seen from 10 units away has |o| = 5
    // and |d| = 0.5, so t = 4 / 0.5 = 8.
    const Vec3 d = Vec3(toLocal * Vec4(worldRay.direction, 0.0f));
    // The map is affine, so the parameter along the local ray is the world distance along the
    // (unit) world ray.
    const auto local = raycastLocal(o, d, maxDistance);
    // Box, sphere, capsule and the plain triangle loop ignore maxT, so the limit is enforced here.
    if (!local || local->t > maxDistance) return std::nullopt;
    RaycastHit hit;
    hit.collider = const_cast<Collider*>(this);
    hit.distance = local->t;
    hit.point = worldRay.pointAt(local->t);
    // Normals need the inverse transpose: under a scale of (2, 1, 1) a plain multiply would tilt
    // them off the surface.
    Vec3 n = glm::transpose(glm::inverse(linear)) * local->normal;
    const float len = glm::length(n);
    n = len > 0 ? n / len : Vec3(0, 1, 0);
    // A mesh normal follows its triangle's winding and may point away from the ray's origin.
    if (glm::dot(n, worldRay.direction) > 0) n = -n;
    hit.normal = n;
    return hit;
}

void BoxCollider::localBounds(Vec3& min, Vec3& max) const {
    min = center - glm::abs(size) * 0.5f;
    max = center + glm::abs(size) * 0.5f;
}

// Clips the ray to the slab between each pair of faces, keeping the latest entry and the earliest
// exit. For the default box, o = (0, 0, -5) and d = (0, 0, 1), x and y only check that o lies
// between their faces; z gives t1 = 4.5 and t2 = 5.5, so the hit is at 4.5 with normal (0, 0, -1).
std::optional<Collider::LocalHit> BoxCollider::raycastLocal(const Vec3& o, const Vec3& d, float) const {
    const Vec3 lo = center - size * 0.5f;
    const Vec3 hi = center + size * 0.5f;
    float tNear = -Physics::kInfinity;
    float tFar = Physics::kInfinity;
    int nearAxis = -1;
    float nearSign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < kEpsilon) {
            if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i];
        float t2 = (hi[i] - o[i]) / d[i];
        float sign = -1;  // entering through the low face
        if (t1 > t2) {
            std::swap(t1, t2);
            sign = 1;
        }
        if (t1 > tNear) {
            tNear = t1;
            nearAxis = i;
            nearSign = sign;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return std::nullopt;
    }
    // A ray that starts inside the box does not hit it, as with every collider here.
    if (nearAxis < 0 || tNear < 0) return std::nullopt;
    Vec3 n(0, 0, 0);
    n[nearAxis] = nearSign;
    return LocalHit{tNear, n};
}

void SphereCollider::localBounds(Vec3& min, Vec3& max) const {
    min = center - Vec3(std::abs(radius));
    max = center + Vec3(std::abs(radius));
}

std::optional<Collider::LocalHit> SphereCollider::raycastLocal(const Vec3& o, const Vec3& d, float) const {
    // A start on the surface counts as inside; sphereEntry alone could answer t = 0 there.
    if (glm::length(o - center) <= radius) return std::nullopt;
    const auto t = sphereEntry(o, d, center, radius);
    if (!t) return std::nullopt;
    return LocalHit{*t, glm::normalize(o + d * *t - center)};
}

void CapsuleCollider::localBounds(Vec3& min, Vec3& max) const {
    Vec3 half(std::abs(radius));
    // A capsule shorter than its diameter is a sphere, so the radius is the least half length.
    half[std::clamp(direction, 0, 2)] = std::max(std::abs(height) * 0.5f, std::abs(radius));
    min = center - half;
    max = center + half;
}

std::optional<Collider::LocalHit> CapsuleCollider::raycastLocal(const Vec3& o, const Vec3& d, float) const {
    Vec3 axis(0, 0, 0);
    axis[std::clamp(direction, 0, 2)] = 1.0f;
    // Distance from the centre to each cap's centre: radius 0.5 and height 2 give 0.5, so p0 and
    // p1 lie 0.5 either side of it.
    const float half = std::max(height * 0.5f - radius, 0.0f);
    const Vec3 p0 = center - axis * half;
    const Vec3 p1 = center + axis * half;
    if (distanceToSegment(o, p0, p1) <= radius) return std::nullopt;

    std::optional<LocalHit> best;
    auto consider = [&](float t, const Vec3& n) {
        if (t >= 0 && (!best || t < best->t)) best = LocalHit{t, n};
    };
    // The side: an infinite cylinder about the axis, cut to the segment.
    const Vec3 w = o - p0;
    const Vec3 dPerp = d - axis * glm::dot(d, axis);
    const Vec3 wPerp = w - axis * glm::dot(w, axis);
    const float a = glm::dot(dPerp, dPerp);
    if (a > kEpsilon * glm::dot(d, d)) {  // not parallel to the axis, whatever the scale
        const float b = 2.0f * glm::dot(dPerp, wPerp);
        const float k = glm::dot(wPerp, wPerp) - radius * radius;
        const float disc = b * b - 4.0f * a * k;
        if (disc >= 0) {
            const float t = (-b - std::sqrt(disc)) / (2.0f * a);
            const float s = glm::dot(w + d * t, axis);
            // s is the height above p0. A cylinder entry past either end is not on the capsule and
            // is left to the caps.
            if (s >= 0 && s <= 2.0f * half) consider(t, glm::normalize(wPerp + dPerp * t));
        }
    }
    // Whole spheres are tested, though half of each may lie inside the capsule: a ray reaches the
    // buried part only after entering elsewhere, and consider keeps the earlier t.
    for (const Vec3& c : {p0, p1})
        if (auto t = sphereEntry(o, d, c, radius)) consider(*t, glm::normalize(o + d * *t - c));
    return best;
}

void MeshCollider::localBounds(Vec3& min, Vec3& max) const {
    if (!sharedMesh || sharedMesh->vertices.empty()) {
        min = max = Vec3(0);
        return;
    }
    min = sharedMesh->boundsMin();
    max = sharedMesh->boundsMax();
}

// An infinite maxT takes the triangle loop even in a world. Equal distances keep the earlier
// triangle.
std::optional<Collider::LocalHit> MeshCollider::raycastLocal(const Vec3& o, const Vec3& d, float maxT) const {
    if (!sharedMesh) return std::nullopt;
    // In a world, the mesh's triangle tree answers; a collider outside one tests every triangle.
    if (inWorld() && std::isfinite(maxT)) return raycastWorldMesh(sharedMesh, o, d, maxT);
    const auto& v = sharedMesh->vertices;
    const auto& tri = sharedMesh->triangles;
    std::optional<LocalHit> best;
    for (size_t i = 0; i + 2 < tri.size(); i += 3) {
        if (tri[i] >= v.size() || tri[i + 1] >= v.size() || tri[i + 2] >= v.size()) continue;
        const Vec3& a = v[tri[i]];
        const Vec3 e1 = v[tri[i + 1]] - a;
        const Vec3 e2 = v[tri[i + 2]] - a;
        // Solves o + d*t = a + e1*u + e2*w; the point is in the triangle when u and w are not
        // negative and u + w is at most 1.
        const Vec3 p = glm::cross(d, e2);
        const float det = glm::dot(e1, p);
        if (std::abs(det) < 1e-12f) continue;  // parallel to the triangle
        const float inv = 1.0f / det;
        const Vec3 s = o - a;
        const float u = glm::dot(s, p) * inv;
        if (u < 0 || u > 1) continue;
        const Vec3 q = glm::cross(s, e1);
        const float w = glm::dot(d, q) * inv;
        if (w < 0 || u + w > 1) continue;
        const float t = glm::dot(e2, q) * inv;
        if (t < 0 || (best && t >= best->t)) continue;
        best = LocalHit{t, glm::normalize(glm::cross(e1, e2))};
    }
    return best;
}

std::vector<RaycastHit> Physics::raycastAll(const Scene& scene, const Ray& ray, float maxDistance, bool hitTriggers) {
    std::vector<RaycastHit> hits;
    if (detail::PhysicsWorld* world = scene.physicsIfAny()) world->raycastAll(ray, maxDistance, hitTriggers, hits);
    return hits;
}

std::optional<RaycastHit> Physics::raycast(const Scene& scene, const Ray& ray, float maxDistance, bool hitTriggers) {
    auto hits = raycastAll(scene, ray, maxDistance, hitTriggers);
    if (hits.empty()) return std::nullopt;
    // The list comes nearest first, so its front is the answer.
    return hits.front();
}

Vec3 Physics::gravity(const Scene& scene) {
    detail::PhysicsWorld* world = scene.physicsIfAny();
    return world ? world->gravity() : kDefaultGravity;
}

void Physics::setGravity(Scene& scene, const Vec3& gravity) { scene.physics().setGravity(gravity); }

}  // namespace engine
