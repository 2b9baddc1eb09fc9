#pragma once
// Where the transform handles are for one frame, and the pure math on it: which part a screen
// point is over, the points that grab a part, and the overlay items that draw them. Nothing here
// touches a scene; frame-loop thread only (it builds overlay items).
#include <array>
#include <vector>

#include "platform/engine/overlay.h"
#include "platform/engine/physics.h"
#include "platform/runtime_editor.h"

namespace platform::runtime_editor {

struct TransformHandles::Geometry {
    HandleMode mode = HandleMode::Move;
    engine::Vec3 origin{0, 0, 0};
    // Unit axes of the handles: the world's for move and rotate, the object's own for scale.
    std::array<engine::Vec3, 3> axes{engine::kRight, engine::kUp, engine::kForward};
    // +1 or -1 per axis: the side of the origin the move squares stand on (towards the viewer).
    std::array<float, 3> squareSide{1, 1, 1};
    float size = 1;  // world length of an arm
    // The camera as the frame was drawn.
    engine::Mat4 clipFromWorld{1.0f};
    engine::Mat4 worldFromClip{1.0f};
    engine::Vec2 screen{1, 1};
    engine::Vec3 eye{0, 0, 0};

    // Screen pixels (origin bottom left) of a world point; its depth along the view in w.
    engine::Vec2 project(const engine::Vec3& world, float* depth = nullptr) const;
    engine::Ray rayAt(engine::Vec2 screenPoint) const;
};

namespace detail {

using Geometry = TransformHandles::Geometry;

// The parts a mode shows, in the order they are preferred when the pointer is as near to two.
const std::vector<HandlePart>& partsOf(HandleMode mode);
// 0, 1, 2 for the x, y, z parts (plane parts: their normal's axis; the centre box: -1).
int axisOf(HandlePart part);
bool isPlane(HandlePart part);

struct Nearness {
    float pixels = 1e30f;  // distance on the screen; 0 inside a square or box
    float depth = 1e30f;   // of the nearest point, for ties
};
Nearness nearness(const Geometry& g, HandlePart part, engine::Vec2 screen);
// The shown part nearest the point within pickPixels, or None.
HandlePart pick(const Geometry& g, engine::Vec2 screen, float pickPixels);
// World points on the part where a press could grab it.
std::vector<engine::Vec3> grabCandidates(const Geometry& g, HandlePart part);
// The world point a drag of the part by amount moves the grab point to (see dragPointFor); the
// centre box works on the screen instead and is not handled here.
engine::Vec3 movedGrabPoint(const Geometry& g, HandlePart part, const engine::Vec3& grab, float amount);

void draw(const Geometry& g, HandlePart highlighted, engine::Overlay& overlay);

}  // namespace detail

}  // namespace platform::runtime_editor
