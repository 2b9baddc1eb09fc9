#pragma once
// What a screen shows: meshes with a material colour, the camera that looks at them and the
// light. The renderer draws these; app code reads and writes them (a selection tints a mesh's
// colour, a drag converts between screen and world through the camera).
//
// Camera frame: the camera sits at its object's position and looks along its object's forward
// (+z), x to the right and y up on the screen, left-handed like the rest of the engine. Screen
// points are in pixels with the origin at the bottom left; a screen point's z is the depth in
// world units along the camera's forward. The renderer converts to OpenGL's right-handed clip
// space in one place; nothing here depends on it.
//
// Threads: frame-loop thread only. Ownership: meshes are immutable and shared (shared_ptr<const>)
// between filters, colliders and copies made by instantiate.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/physics.h"

namespace engine {

class Scene;

// Triangles in the object's local space. Triangles list vertex indices three by three.
struct Mesh {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;  // one per vertex
    std::vector<uint32_t> triangles;
    // Smallest local box holding every vertex.
    Vec3 boundsMin() const;
    Vec3 boundsMax() const;
};

// An axis-aligned box in world space.
struct Bounds {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    Vec3 centre() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
};

class GameObject;
// The world box around the meshes that root shows (its own whatever its active flag, so that a
// switched-off template can be measured, and those of its switched-on descendants, enabled
// renderers only); nothing when it shows none.
std::optional<Bounds> meshBounds(const GameObject& root);

struct Material {
    Vec4 color{1, 1, 1, 1};
};

class MeshFilter final : public Component {
public:
    const char* typeName() const override { return "MeshFilter"; }
    std::shared_ptr<const Mesh> sharedMesh;
};

// Draws the MeshFilter of its object with its material.
class MeshRenderer final : public Component {
public:
    const char* typeName() const override { return "MeshRenderer"; }
    Material material;
    Vec4 color() const { return material.color; }
    void setColor(const Vec4& c) { material.color = c; }
};

class Camera final : public Component {
public:
    const char* typeName() const override { return "Camera"; }
    // What is behind everything: the screen's sky (RenderSettings) or backgroundColor.
    enum class ClearFlags { Skybox, SolidColor };
    ClearFlags clearFlags = ClearFlags::SolidColor;
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in world units, when orthographic
    Vec4 backgroundColor{0.19f, 0.3f, 0.47f, 1};

    // The screen's size in pixels (the engine's renderer).
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    // World point to screen pixels; z is the depth along the camera's forward (negative behind).
    Vec3 worldToScreenPoint(const Vec3& world) const;
    // Screen pixels at depth z (world units along the forward) to the world point there.
    Vec3 screenToWorldPoint(const Vec3& screen) const;
    // The ray from the camera through a screen point (from the near plane when orthographic).
    Ray screenPointToRay(const Vec2& screen) const;

    // World to camera space: x right, y up, z the depth along the forward (scale ignored).
    Mat4 worldToCameraMatrix() const;
    // Camera space to left-handed clip space: x/w and y/w in [-1, 1] across the screen, z/w from
    // -1 at the near plane to 1 at the far plane. The renderer turns this into OpenGL's frame.
    Mat4 projectionMatrix() const;

    // The first enabled camera on an active object tagged "MainCamera", else the first enabled
    // camera on an active object; nullptr when the screen has none.
    static Camera* main(const Scene& scene);
};

// A ground grid: a square plane through its object's position, level with the world (y up),
// with thin lines every cellSize and stronger ones every majorEvery cells, fading out towards
// its edge. It is drawn after the solid objects, blended and without writing depth, so objects
// above it hide it and objects below it stay visible through it. It takes no pointer (add a
// collider to the object for that).
class GroundGrid final : public Component {
public:
    const char* typeName() const override { return "GroundGrid"; }
    float extent = 60;  // half the side of the square, world units
    float cellSize = 1;
    int majorEvery = 10;
    Vec4 planeColor{0.36f, 0.42f, 0.36f, 0.35f};
    Vec4 lineColor{1, 1, 1, 0.28f};
    Vec4 majorLineColor{1, 1, 1, 0.55f};
};

class Light final : public Component {
public:
    const char* typeName() const override { return "Light"; }
    enum class Type { Directional, Point, Spot };
    Type type = Type::Directional;
    Vec4 color{1, 0.96f, 0.84f, 1};
    float intensity = 1.0f;
    float range = 10.0f;  // point and spot lights
};

}  // namespace engine
