#include "platform/engine/math.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

double wrap360(double a) {
    double r = std::fmod(a, 360.0);
    if (r < 0) r += 360.0;
    if (r >= 360.0) r -= 360.0;
    return r;
}

}  // namespace

Quat angleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(glm::radians(degrees), axis); }

Quat quatFromEuler(const Vec3& d) {
    return angleAxis(d.y, kUp) * angleAxis(d.x, kRight) * angleAxis(d.z, kForward);
}

Vec3 eulerFromQuat(const Quat& qf) {
    // Work in double: near ±90° pitch the float elements lose the bits that decide y and z.
    const double w = qf.w, x = qf.x, y = qf.y, z = qf.z;
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    const double qw = w / n, qx = x / n, qy = y / n, qz = z / n;
    // Elements of the rotation matrix M = Ry * Rx * Rz (row, column).
    const double m00 = 1 - 2 * (qy * qy + qz * qz);
    const double m01 = 2 * (qx * qy - qz * qw);
    const double m10 = 2 * (qx * qy + qz * qw);
    const double m11 = 1 - 2 * (qx * qx + qz * qz);
    const double m12 = 2 * (qy * qz - qx * qw);
    const double m20 = 2 * (qx * qz - qy * qw);
    const double m21 = 2 * (qy * qz + qx * qw);
    // M12 = -sin(x); cos(x) = |(M10, M11)| >= 0, so x stays within [-90, 90].
    const double cx = std::sqrt(m10 * m10 + m11 * m11);
    const double ex = std::atan2(-m12, cx);
    // z from the bottom-left block; at ±90° pitch only a sum or difference of y and z is defined,
    // and z is taken as 0.
    const double ez = cx > 1e-9 ? std::atan2(m10, m11) : 0.0;
    // y from M * Rz^T = Ry * Rx, whose elements (0,0) = cos y and (2,0) = -sin y do not shrink near
    // the gimbal, so y absorbs whatever error z carries and the orientation stays exact.
    const double cz = std::cos(ez), sz = std::sin(ez);
    const double ey = std::atan2(-(m20 * cz - m21 * sz), m00 * cz - m01 * sz);
    return Vec3(static_cast<float>(wrap360(ex * kDeg)), static_cast<float>(wrap360(ey * kDeg)),
                static_cast<float>(wrap360(ez * kDeg)));
}

float angleBetween(const Quat& a, const Quat& b) {
    // 2·atan2(|a − b|, |a + b|) stays accurate for tiny angles, where acos of the dot product
    // cannot resolve less than a few hundredths of a degree in float.
    const glm::dvec4 qa = glm::normalize(glm::dvec4(a.x, a.y, a.z, a.w));
    glm::dvec4 qb = glm::normalize(glm::dvec4(b.x, b.y, b.z, b.w));
    if (glm::dot(qa, qb) < 0) qb = -qb;
    return static_cast<float>(2.0 * std::atan2(glm::length(qa - qb), glm::length(qa + qb)) * kDeg);
}

Quat lookRotation(const Vec3& from, const Vec3& to, const Quat& fallback) {
    const Vec3 d = to - from;
    const float len = glm::length(d);
    if (len < 1e-5f) return fallback;
    const Vec3 f = d / len;
    const float yaw = glm::degrees(std::atan2(f.x, f.z));
    const float pitch = glm::degrees(-std::asin(std::clamp(f.y, -1.0f, 1.0f)));
    return quatFromEuler({pitch, yaw, 0});
}

float dampedShare(float seconds, float dt) {
    if (seconds <= 0) return 1.0f;
    constexpr float kLogOnePercent = -4.605170186f;  // ln(0.01)
    return 1.0f - std::exp(kLogOnePercent * dt / seconds);
}

}  // namespace engine
