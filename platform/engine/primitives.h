#pragma once
// The built-in shapes, at the sizes common engines use: a unit cube, a sphere of diameter 1, a
// capsule and a cylinder of height 2 and diameter 1 (both along y), and a 10 x 10 plane in the xz
// plane facing up. Each comes with a mesh filter, a white mesh renderer and a matching collider
// (the cylinder's collider is a capsule, as usual: a ray through the rim of a flat end, outside
// the rounded cap, misses it; the capsule stays usable by the physics of the play modes).
//
// Threads: the meshes are built once, on first use, and are immutable afterwards (any thread may
// read them); creating objects is frame-loop work.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/object.h"
#include "platform/engine/render_components.h"

namespace engine {

class Scene;

enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube, Plane };

// "Sphere", "Capsule", "Cylinder", "Cube", "Plane": the name a new primitive bears.
const char* primitiveName(PrimitiveType type);
// Exact, case-sensitive; nothing for other texts.
std::optional<PrimitiveType> primitiveFromName(std::string_view name);

std::shared_ptr<const Mesh> primitiveMesh(PrimitiveType type);

// Coarser versions of the shapes for drawing them small on the screen: level 0 is the mesh
// above, higher levels have fewer triangles over the same size and shape (the cube has only one
// level; a plane's coarser levels are one quad, which looks the same). Shared and immutable.
inline constexpr int kPrimitiveLevels = 4;
std::shared_ptr<const Mesh> primitiveMesh(PrimitiveType type, int level);
// The type whose level-0 mesh this is, or nothing for other meshes.
std::optional<PrimitiveType> primitiveOf(const Mesh* mesh);
// The diameter of the shape's curved part, in world units, at this (world) scale: what sets how
// many segments it needs (a thin cylinder needs few, however tall); 0 for the flat shapes.
float primitiveRoundDiameter(PrimitiveType type, Vec3 scale);
// The level to draw a shape at when its curved part measures about this many pixels across on
// the screen: coarse enough to save triangles, fine enough that its outline stays within about a
// pixel of the full mesh's.
int primitiveLevelFor(PrimitiveType type, float pixels);

// A detached primitive (for asset templates), named after its type.
std::unique_ptr<GameObject> createPrimitive(PrimitiveType type);
// A primitive as the last root object of the screen (wakes at once in a running screen).
GameObject& createPrimitive(Scene& scene, PrimitiveType type);

}  // namespace engine
