#pragma once
// Vector math on glm, in the engine's frame: left-handed, x right, y up, z forward.
//
// Euler angles (x, y, z) in degrees mean: turn z about world z, then x about world x, then y about
// world y; the quaternion is qy * qx * qz. eulerFromQuat picks x in [-90, 90] (written as an angle
// in [0, 360)), y and z in [0, 360); at x = ±90 it puts the whole turn about the vertical into y and
// sets z to 0. Any orientation survives quatFromEuler(eulerFromQuat(q)) up to float precision.
#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

Quat quatFromEuler(const Vec3& degrees);
Vec3 eulerFromQuat(const Quat& q);
// The rotation turning `degrees` about `axis` (a unit vector).
Quat angleAxis(float degrees, const Vec3& axis);
// Angle in degrees between two orientations (0 when equal, whichever sign the quaternions carry).
float angleBetween(const Quat& a, const Quat& b);
// The upright rotation that looks from `from` towards `to` (forward +z, up +y); `fallback` when the
// two points coincide.
Quat lookRotation(const Vec3& from, const Vec3& to, const Quat& fallback);
// The share of a gap that damping closes in dt, when it closes 99% of it in `seconds` (0 or less
// snaps: the whole gap). Frame-rate independent: two steps of dt close what one of 2·dt does.
float dampedShare(float seconds, float dt);

inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};

}  // namespace engine
