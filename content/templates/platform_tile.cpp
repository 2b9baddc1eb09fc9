#include "content/templates/platform_tile.h"

#include "content/templates/template_parts.h"
#include "play/components/sc_platform_tile.h"
#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Vec3;
using engine::Vec4;

const Vec4 kPlatform{0.3f, 0.34f, 0.42f, 1};
const Vec4 kEdge{0.95f, 0.78f, 0.2f, 1};
const Vec4 kSeam{0.9f, 0.92f, 0.95f, 1};
// Light obstacles on the dark platform: the runner's red messages stay readable over them.
const Vec4 kBlock{0.94f, 0.95f, 0.97f, 1};
const Vec4 kWall{0.25f, 0.8f, 0.9f, 1};
const Vec4 kHurdle{0.72f, 0.62f, 0.96f, 1};

GameObject& point(GameObject& tile, std::string name, float z) {
    auto g = GameObject::create(std::move(name));
    g->transform().setLocalPosition({0, 0, z});
    return tile.addChild(std::move(g));
}

// An obstacle standing on the platform at z: a box of size with its bottom on the top.
GameObject& obstacle(GameObject& tile, std::string name, float z, Vec3 size, Vec4 colour) {
    auto g = GameObject::create(std::move(name));
    g->setTag("Obstacle");
    g->transform().setLocalPosition({0, 0, z});
    shapePart(*g, engine::PrimitiveType::Cube, "Shape", {0, size.y / 2, 0}, size, colour);
    auto& c = g->addComponent<engine::BoxCollider>();
    c.center = {0, size.y / 2, 0};
    c.size = size;
    return tile.addChild(std::move(g));
}

}  // namespace

std::unique_ptr<GameObject> platformTile(std::string name) {
    constexpr float kHalf = kPlatformTileLength / 2;
    auto g = GameObject::create(std::move(name));
    shapePart(*g, engine::PrimitiveType::Cube, "Platform", {0, -0.25f, 0}, {4, 0.5f, kPlatformTileLength}, kPlatform);
    for (float x : {-1.85f, 1.85f}) shapePart(*g, engine::PrimitiveType::Cube, "Edge", {x, 0.01f, 0}, {0.14f, 0.02f, kPlatformTileLength}, kEdge);
    // A line across the near end: where one tile meets the next, so the scrolling shows.
    shapePart(*g, engine::PrimitiveType::Cube, "Seam", {0, 0.01f, -kHalf + 0.15f}, {3.56f, 0.02f, 0.3f}, kSeam);
    auto& c = g->addComponent<engine::BoxCollider>();
    c.center = {0, -0.25f, 0};
    c.size = {4, 0.5f, kPlatformTileLength};

    auto& tile = g->addComponent<SC_PlatformTile>();
    tile.startPoint = engine::Handle<GameObject>(&point(*g, "StartPoint", -kHalf));
    tile.endPoint = engine::Handle<GameObject>(&point(*g, "EndPoint", kHalf));
    tile.obstacles.emplace_back(&obstacle(*g, "ObstacleBlock", -1, {1.2f, 0.9f, 0.8f}, kBlock));
    tile.obstacles.emplace_back(&obstacle(*g, "ObstacleWall", 1.5f, {4, 0.5f, 0.5f}, kWall));
    tile.obstacles.emplace_back(&obstacle(*g, "ObstacleHurdle", 0, {2.4f, 0.7f, 1.6f}, kHurdle));
    return g;
}

}  // namespace content
