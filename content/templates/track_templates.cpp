#include "content/templates/track_templates.h"

#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "play/components/check_point_event.h"

namespace content {

namespace {

using engine::GameObject;

GameObject& slab(GameObject& parent, std::string name, engine::Vec3 position, engine::Vec3 scale, engine::Vec4 color) {
    auto g = GameObject::create(std::move(name));
    g->addComponent<engine::MeshFilter>().sharedMesh = engine::primitiveMesh(engine::PrimitiveType::Cube);
    g->addComponent<engine::MeshRenderer>().setColor(color);
    g->transform().setLocalPosition(position);
    g->transform().setLocalScale(scale);
    return parent.addChild(std::move(g));
}

}  // namespace

std::unique_ptr<GameObject> checkpointTemplate(std::string name) {
    auto g = GameObject::create(std::move(name));
    auto& trigger = g->addComponent<engine::BoxCollider>();
    trigger.isTrigger = true;
    trigger.center = {0, 1.5f, 0};
    trigger.size = {12, 3, 1};
    g->addComponent<play::CheckPointEvent>();
    slab(*g, "Line", {0, 0.012f, 0}, {12, 0.01f, 0.5f}, {0.95f, 0.8f, 0.1f, 1});
    return g;
}

std::unique_ptr<GameObject> roadSlabTemplate(std::string name) {
    auto g = GameObject::create(std::move(name));
    auto& box = g->addComponent<engine::BoxCollider>();
    box.center = {0, -0.045f, 0};
    box.size = {1, 0.1f, 1};
    slab(*g, "Asphalt", {0, 0, 0}, {1, 0.01f, 1}, {0.3f, 0.3f, 0.33f, 1});
    return g;
}

}  // namespace content
