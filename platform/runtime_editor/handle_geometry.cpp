/*
 * Works out where the transform handles lie on the screen, which one the pointer is on and how
 * they are drawn, all from one Geometry. project() and rayAt() convert between world and pixels;
 * nearness() measures the pointer's distance to one part, and pick() compares these over the parts
 * of the current mode. grabCandidates() and movedGrabPoint() go the other way, from a part to
 * world points on it and to where a change would carry them. Picking and drawing use the same
 * proportions and the same test for squares, so a change to one must suit the other.
 */
#include "platform/runtime_editor/handle_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/primitives.h"
#include "platform/runtime_editor/handle_meshes.h"

namespace platform::runtime_editor {

using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

// Maps clip space, -1 to 1, to pixels from the bottom left: x / w = 0.5 on a screen 800 wide gives
// (0.5 + 1) * 0.5 * 800 = 600. depth receives clip w, which under perspective grows with distance
// and is zero or negative at or behind the eye. The pixels mean nothing there, so a caller that
// needs a real point tests depth.
engine::Vec2 TransformHandles::Geometry::project(const Vec3& world, float* depth) const {
    const Vec4 clip = clipFromWorld * Vec4(world, 1.0f);
    if (depth) *depth = clip.w;
    // Keeps the division finite for a point in the plane of the eye.
    const float w = std::abs(clip.w) > 1e-9f ? clip.w : 1e-9f;
    return Vec2((clip.x / w + 1.0f) * 0.5f * screen.x, (clip.y / w + 1.0f) * 0.5f * screen.y);
}

// The reverse of project(): takes the pixel at the near plane (z = -1) and the far plane (z = 1)
// back to the world and joins the two. The ray therefore starts on the near plane, not at the eye.
// worldFromClip must be the inverse of clipFromWorld, or picking and drawing drift apart.
engine::Ray TransformHandles::Geometry::rayAt(Vec2 p) const {
    const float x = p.x / screen.x * 2.0f - 1.0f;
    const float y = p.y / screen.y * 2.0f - 1.0f;
    Vec4 nearP = worldFromClip * Vec4(x, y, -1.0f, 1.0f);
    Vec4 farP = worldFromClip * Vec4(x, y, 1.0f, 1.0f);
    nearP /= nearP.w;
    farP /= farP.w;
    engine::Ray r;
    r.origin = Vec3(nearP);
    const Vec3 d = Vec3(farP) - Vec3(nearP);
    const float len = glm::length(d);
    // Should both points coincide, a fixed direction avoids dividing by zero.
    r.direction = len > 0 ? d / len : engine::kForward;
    return r;
}

namespace detail {

namespace {

// Arm proportions, in units of Geometry::size.
constexpr float kShaftStart = 0.22f;  // picking starts here, clear of the squares and the centre
constexpr float kConeStart = 0.8f;
constexpr float kShaftRadius = 0.018f;
constexpr float kConeRadius = 0.065f;
// A square covers 0.25 to 0.45 of the arm along both of its axes: with a 110 pixel arm seen
// face-on, about 27 to 50 pixels from the centre.
constexpr float kSquareNear = 0.25f;
constexpr float kSquareFar = 0.45f;
constexpr float kScaleBox = 0.11f;
constexpr float kCentreBox = 0.15f;
constexpr int kRingSamples = 64;
// An arm that points almost at the viewer is too short on the screen to aim at.
constexpr float kMinArmPixels = 8.0f;
// A square seen this edge-on is a sliver: not offered.
constexpr float kMinSquareFacing = 0.15f;

const Vec4 kAxisColour[3] = {{0.93f, 0.24f, 0.22f, 1}, {0.36f, 0.84f, 0.26f, 1}, {0.27f, 0.5f, 1.0f, 1}};
const Vec4 kCentreColour{0.92f, 0.92f, 0.92f, 1};
const Vec4 kHighlight{1.0f, 0.86f, 0.1f, 1};
constexpr float kSquareAlpha = 0.55f;

// Distance from p to the nearest point of the segment, whose position goes to along as 0 (a) to 1
// (b). With a = (0, 0), b = (100, 0) and p = (130, 40), t is 1.3 clamped to 1, and the distance to
// b is 50. A segment of no length is treated as the point a.
float segmentPixels(Vec2 p, Vec2 a, Vec2 b, float* along) {
    const Vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    if (along) *along = t;
    return glm::length(p - (a + ab * t));
}

// Nearness to the world segment from a to b.
Nearness segmentNearness(const Geometry& g, const Vec3& a, const Vec3& b, Vec2 screen) {
    float da = 0, db = 0;
    const Vec2 sa = g.project(a, &da), sb = g.project(b, &db);
    // With an end at or behind the eye the projected segment would be meaningless, so it counts as
    // no hit.
    if (da <= 0 || db <= 0) return {};
    float t = 0;
    Nearness n;
    n.pixels = segmentPixels(screen, sa, sb, &t);
    // Interpolated by the position along the projected segment, an estimate that serves pick() for
    // ranking parts.
    n.depth = da + (db - da) * t;
    return n;
}

// A point on the ring whose radius is one arm length. The angle starts at the next axis in the
// cycle and turns towards the one after: for Y, from Z towards X.
Vec3 ringPoint(const Geometry& g, int axis, float radians) {
    const Vec3& u = g.axes[(axis + 1) % 3];
    const Vec3& v = g.axes[(axis + 2) % 3];
    return g.origin + (u * std::cos(radians) + v * std::sin(radians)) * g.size;
}

// The square of a plane part: its two in-plane axes and their sides.
void squareAxes(const Geometry& g, HandlePart part, int& i, int& j) {
    // The axis of a plane part is its normal, so the other two span the square: MoveXZ has k = 1,
    // giving i = 2 (Z) and j = 0 (X).
    const int k = axisOf(part);
    i = (k + 1) % 3;
    j = (k + 2) % 3;
    (void)g;
}

// The arm's length as seen, foreshortening included, which is why it can fall below kMinArmPixels
// although g.size is unchanged.
float armPixels(const Geometry& g, int axis) {
    return glm::length(g.project(g.origin + g.axes[axis] * g.size) - g.project(g.origin));
}

// Compares the square's normal with the direction to the eye; the absolute value accepts both
// faces. The limit of 0.15 hides a square within about 8.6 degrees of edge-on. nearness() and
// draw() both ask this, so a square that is not drawn cannot be grabbed.
bool squareShown(const Geometry& g, HandlePart part) {
    const Vec3 n = g.axes[axisOf(part)];
    const Vec3 toEye = glm::normalize(g.eye - g.origin);
    return std::abs(glm::dot(n, toEye)) >= kMinSquareFacing;
}

// Columns x, y, z of the frame with `along` as its y axis, scaled, at position.
Mat4 frame(const Vec3& position, const Vec3& x, const Vec3& along, const Vec3& z, const Vec3& scale) {
    Mat4 m(1.0f);
    m[0] = Vec4(x * scale.x, 0);
    m[1] = Vec4(along * scale.y, 0);
    m[2] = Vec4(z * scale.z, 0);
    m[3] = Vec4(position, 1);
    return m;
}

}  // namespace

// The index into Geometry::axes. A plane part gives its normal, not an axis it moves along.
// ScaleUniform and None give -1, which must not be used as an index.
int axisOf(HandlePart part) {
    switch (part) {
        case HandlePart::MoveX: case HandlePart::RotateX: case HandlePart::ScaleX: case HandlePart::MoveYZ: return 0;
        case HandlePart::MoveY: case HandlePart::RotateY: case HandlePart::ScaleY: case HandlePart::MoveXZ: return 1;
        case HandlePart::MoveZ: case HandlePart::RotateZ: case HandlePart::ScaleZ: case HandlePart::MoveXY: return 2;
        default: return -1;
    }
}

bool isPlane(HandlePart part) {
    return part == HandlePart::MoveXY || part == HandlePart::MoveYZ || part == HandlePart::MoveXZ;
}

// The order matters to pick(): an earlier part keeps its place unless a later one is clearly
// better, so squares come before arrows and the centre box before the arms. The lists are static,
// so the returned reference stays valid.
const std::vector<HandlePart>& partsOf(HandleMode mode) {
    using P = HandlePart;
    static const std::vector<P> kMove{P::MoveXY, P::MoveYZ, P::MoveXZ, P::MoveX, P::MoveY, P::MoveZ};
    static const std::vector<P> kRotate{P::RotateX, P::RotateY, P::RotateZ};
    static const std::vector<P> kScale{P::ScaleUniform, P::ScaleX, P::ScaleY, P::ScaleZ};
    switch (mode) {
        case HandleMode::Move: return kMove;
        case HandleMode::Rotate: return kRotate;
        case HandleMode::Scale: return kScale;
    }
    return kMove;
}

// Pixels from the pointer to the part, with the depth there. A default Nearness means the part
// cannot be grabbed from this point.
Nearness nearness(const Geometry& g, HandlePart part, Vec2 screen) {
    const int axis = axisOf(part);
    switch (part) {
        case HandlePart::MoveX: case HandlePart::MoveY: case HandlePart::MoveZ:
        case HandlePart::ScaleX: case HandlePart::ScaleY: case HandlePart::ScaleZ: {
            if (armPixels(g, axis) < kMinArmPixels) return {};
            const Vec3& a = g.axes[axis];
            Nearness n = segmentNearness(g, g.origin + a * (kShaftStart * g.size), g.origin + a * g.size, screen);
            // Relies on the order of HandlePart: among the six arms handled here, only the scale
            // ones are at or after ScaleX.
            if (part >= HandlePart::ScaleX) {
                // The box at the tip is grabbed anywhere on it.
                float depth = 0;
                const Vec2 tip = g.project(g.origin + a * g.size, &depth);
                // The box counts as a disc whose radius is half its width in pixels. For a 110
                // pixel arm seen face-on that is about 6, so a pointer 10 pixels from the tip is
                // about 4 away.
                const float box = glm::length(g.project(g.origin + a * g.size + g.axes[(axis + 1) % 3] * (kScaleBox * 0.5f * g.size)) - tip);
                const float d = std::max(0.0f, glm::length(screen - tip) - box);
                if (depth > 0 && d < n.pixels) n = Nearness{d, depth};
            }
            return n;
        }
        case HandlePart::MoveXY: case HandlePart::MoveYZ: case HandlePart::MoveXZ: {
            if (!squareShown(g, part)) return {};
            int i = 0, j = 0;
            squareAxes(g, part, i, j);
            const engine::Ray ray = g.rayAt(screen);
            const auto t = engine::Plane::through(g.axes[axis], g.origin).intersect(ray);
            // No hit when the ray runs along the plane or meets it behind its start.
            if (!t || *t < 0) return {};
            const Vec3 h = ray.pointAt(*t) - g.origin;
            // Converts the hit to arm lengths, with squareSide turning it to the side where the
            // square sits: -0.3 on side -1 becomes 0.3, which lies within 0.25 to 0.45.
            const float u = glm::dot(h, g.axes[i]) / g.size * g.squareSide[i];
            const float v = glm::dot(h, g.axes[j]) / g.size * g.squareSide[j];
            if (u < kSquareNear || u > kSquareFar || v < kSquareNear || v > kSquareFar) return {};
            float depth = 0;
            g.project(ray.pointAt(*t), &depth);
            // Inside is distance 0, and outside was refused above, so unlike the arms a square has
            // no margin around it.
            return Nearness{0.0f, depth};
        }
        case HandlePart::RotateX: case HandlePart::RotateY: case HandlePart::RotateZ: {
            // The ring is tested as 64 straight chords, which at a radius of 110 pixels stray from
            // the circle by only about 0.13. A chord reaching behind the eye drops out alone,
            // leaving the others to be grabbed.
            Nearness best;
            for (int s = 0; s < kRingSamples; ++s) {
                const float a0 = 2.0f * 3.14159265f * static_cast<float>(s) / kRingSamples;
                const float a1 = 2.0f * 3.14159265f * static_cast<float>(s + 1) / kRingSamples;
                const Nearness n = segmentNearness(g, ringPoint(g, axis, a0), ringPoint(g, axis, a1), screen);
                if (n.pixels < best.pixels) best = n;
            }
            return best;
        }
        case HandlePart::ScaleUniform: {
            float depth = 0;
            const Vec2 centre = g.project(g.origin, &depth);
            if (depth <= 0) return {};
            const float box = glm::length(g.project(g.origin + g.axes[0] * (kCentreBox * 0.5f * g.size)) - centre);
            // The half width is measured along the first axis, which shrinks to almost nothing
            // when that axis points at the viewer; the minimum of 4 pixels keeps the box easy to
            // hit.
            return Nearness{std::max(0.0f, glm::length(screen - centre) - std::max(box, 4.0f)), depth};
        }
        case HandlePart::None: break;
    }
    return {};
}

// Returns None when no part lies within pickPixels; a part at exactly that distance still counts.
HandlePart pick(const Geometry& g, Vec2 screen, float pickPixels) {
    HandlePart best = HandlePart::None;
    // Half a pixel separates nearer from about as near. Against a best of 3.0 pixels at depth 10,
    // a part at 2.4 wins whatever its depth, while one at 3.4 wins only by being closer to the
    // viewer, say at depth 9.
    Nearness bestN;
    for (HandlePart part : partsOf(g.mode)) {
        const Nearness n = nearness(g, part, screen);
        if (n.pixels > pickPixels) continue;
        // Clearly nearer on the screen wins; about as near, the one nearer the viewer.
        const bool better = best == HandlePart::None || n.pixels < bestN.pixels - 0.5f ||
                            (n.pixels <= bestN.pixels + 0.5f && n.depth < bestN.depth - 1e-4f);
        if (better) {
            best = part;
            bestN = n;
        }
    }
    return best;
}

// World points on the part to try as grab points. Visibility is not checked here: a square seen
// edge-on still yields its centre, so a candidate has to be projected and picked to know that it
// grabs this part.
std::vector<Vec3> grabCandidates(const Geometry& g, HandlePart part) {
    std::vector<Vec3> out;
    const int axis = axisOf(part);
    switch (part) {
        case HandlePart::MoveX: case HandlePart::MoveY: case HandlePart::MoveZ:
            // From 0.4 to 0.9 of the arm in steps of 0.05, away from the centre where the arms
            // meet.
            for (int s = 0; s <= 10; ++s)
                out.push_back(g.origin + g.axes[axis] * (g.size * (0.4f + 0.05f * static_cast<float>(s))));
            break;
        case HandlePart::ScaleX: case HandlePart::ScaleY: case HandlePart::ScaleZ:
            // The box at the tip comes first, then points on the shaft from 0.5 to 0.92 of the
            // arm.
            out.push_back(g.origin + g.axes[axis] * g.size);
            for (int s = 0; s <= 6; ++s)
                out.push_back(g.origin + g.axes[axis] * (g.size * (0.5f + 0.07f * static_cast<float>(s))));
            break;
        case HandlePart::MoveXY: case HandlePart::MoveYZ: case HandlePart::MoveXZ: {
            int i = 0, j = 0;
            squareAxes(g, part, i, j);
            // The middle of the square, (0.25 + 0.45) / 2 = 0.35 of the arm along each axis.
            const float mid = 0.5f * (kSquareNear + kSquareFar) * g.size;
            out.push_back(g.origin + g.axes[i] * (mid * g.squareSide[i]) + g.axes[j] * (mid * g.squareSide[j]));
            break;
        }
        case HandlePart::RotateX: case HandlePart::RotateY: case HandlePart::RotateZ:
            // 48 points lie 7.5 degrees apart, enough to find a stretch of ring that no other ring
            // crosses.
            for (int s = 0; s < 48; ++s)
                out.push_back(ringPoint(g, axis, 2.0f * 3.14159265f * static_cast<float>(s) / 48.0f));
            break;
        case HandlePart::ScaleUniform: out.push_back(g.origin); break;
        case HandlePart::None: break;
    }
    return out;
}

// Where the grabbed point ends up once the part has changed the target by amount, whose unit
// depends on the part: world units, degrees or a factor.
Vec3 movedGrabPoint(const Geometry& g, HandlePart part, const Vec3& grab, float amount) {
    const int axis = axisOf(part);
    if (isPlane(part)) {
        int i = 0, j = 0;
        squareAxes(g, part, i, j);
        // squareSide is left out on purpose of the sum: a positive amount moves along the positive
        // axes even when the square sits on a negative side.
        return grab + (g.axes[i] + g.axes[j]) * amount;
    }
    switch (part) {
        case HandlePart::MoveX: case HandlePart::MoveY: case HandlePart::MoveZ:
            return grab + g.axes[axis] * amount;
        case HandlePart::RotateX: case HandlePart::RotateY: case HandlePart::RotateZ:
            return g.origin + engine::angleAxis(amount, g.axes[axis]) * (grab - g.origin);
        case HandlePart::ScaleX: case HandlePart::ScaleY: case HandlePart::ScaleZ:
            // Scales the distance from the origin: a point at 0.5 of the arm with a factor of 2
            // goes to its full length.
            return g.origin + (grab - g.origin) * amount;
        // The centre box scales by pixels of pointer travel, so no world point expresses its
        // change.
        default: return grab;
    }
}

void draw(const Geometry& g, HandlePart highlighted, engine::Overlay& overlay) {
    auto colour = [&](HandlePart part, const Vec4& base) { return part == highlighted ? kHighlight : base; };
    // Held for the life of the program, so the renderer, which caches meshes by weak pointer, can
    // keep its copies between frames.
    static const auto cube = engine::primitiveMesh(engine::PrimitiveType::Cube);
    static const auto cylinder = engine::primitiveMesh(engine::PrimitiveType::Cylinder);
    const float s = g.size;
    for (HandlePart part : partsOf(g.mode)) {
        const int k = axisOf(part);
        switch (part) {
            case HandlePart::MoveX: case HandlePart::MoveY: case HandlePart::MoveZ: {
                const Vec3& a = g.axes[k];
                const Vec3& x = g.axes[(k + 1) % 3];
                const Vec3& z = g.axes[(k + 2) % 3];
                // The shaft is centred at 0.4 of the arm and scaled by 0.4 in height, so a mesh 2
                // tall covers 0 to 0.8, where the cone begins. Its width takes twice the radius
                // because the mesh is 1 across.
                const Vec4 c = colour(part, kAxisColour[k]);
                // The cylinder primitive is 2 tall and 1 across, centred.
                overlay.add(cylinder, frame(g.origin + a * (0.5f * kConeStart * s), x, a, z,
                                            Vec3(2 * kShaftRadius * s, 0.5f * kConeStart * s, 2 * kShaftRadius * s)), c);
                overlay.add(detail::coneMesh(), frame(g.origin + a * (kConeStart * s), x, a, z,
                                                      Vec3(kConeRadius * s, (1 - kConeStart) * s, kConeRadius * s)), c);
                break;
            }
            case HandlePart::MoveXY: case HandlePart::MoveYZ: case HandlePart::MoveXZ: {
                if (!squareShown(g, part)) break;
                int i = 0, j = 0;
                squareAxes(g, part, i, j);
                const float mid = 0.5f * (kSquareNear + kSquareFar) * s;
                const float side = (kSquareFar - kSquareNear) * s;
                Vec4 c = colour(part, kAxisColour[k]);
                // Replaces the alpha of 1 from either colour, so the scene shows through the
                // square, less so while it is highlighted.
                c.a = part == highlighted ? 0.85f : kSquareAlpha;
                const Vec3 centre = g.origin + g.axes[i] * (mid * g.squareSide[i]) + g.axes[j] * (mid * g.squareSide[j]);
                // The normal is the frame's y axis, so the cube becomes a plate 0.2 of the arm
                // wide and 0.01 thick.
                overlay.add(cube, frame(centre, g.axes[i], g.axes[k], g.axes[j], Vec3(side, 0.01f * s, side)), c);
                break;
            }
            case HandlePart::RotateX: case HandlePart::RotateY: case HandlePart::RotateZ: {
                // The ring mesh lies in its xz plane around its y axis.
                overlay.add(detail::ringMesh(),
                            frame(g.origin, g.axes[(k + 1) % 3], g.axes[k], g.axes[(k + 2) % 3], Vec3(s)),
                            colour(part, kAxisColour[k]));
                break;
            }
            case HandlePart::ScaleX: case HandlePart::ScaleY: case HandlePart::ScaleZ: {
                const Vec3& a = g.axes[k];
                const Vec3& x = g.axes[(k + 1) % 3];
                const Vec3& z = g.axes[(k + 2) % 3];
                const Vec4 c = colour(part, kAxisColour[k]);
                // Here the shaft runs the full length and ends at the middle of the box, which
                // hides its end.
                overlay.add(cylinder, frame(g.origin + a * (0.5f * s), x, a, z,
                                            Vec3(2 * kShaftRadius * s, 0.5f * s, 2 * kShaftRadius * s)), c);
                overlay.add(cube, frame(g.origin + a * s, x, a, z, Vec3(kScaleBox * s)), c);
                break;
            }
            case HandlePart::ScaleUniform:
                overlay.add(cube, frame(g.origin, g.axes[0], g.axes[1], g.axes[2], Vec3(kCentreBox * s)),
                            colour(part, kCentreColour));
                break;
            case HandlePart::None: break;
        }
    }
}

}  // namespace detail

}  // namespace platform::runtime_editor
