/*
 * Turns a primitive type, a colour and a local pose into a mesh-carrying child object, the step
 * the car, tile and track builders share for everything visible.
 */
#include "content/templates/template_parts.h"

#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"

namespace content {

engine::GameObject& shapePart(engine::GameObject& parent, engine::PrimitiveType type, std::string name,
                              engine::Vec3 position, engine::Vec3 scale, engine::Vec4 color, engine::Vec3 euler) {
    auto g = engine::GameObject::create(std::move(name));
    g->addComponent<engine::MeshFilter>().sharedMesh = engine::primitiveMesh(type);
    g->addComponent<engine::MeshRenderer>().setColor(color);
    g->transform().setLocalPosition(position);
    g->transform().setLocalScale(scale);
    g->transform().setLocalEulerAngles(euler);
    // The parent takes ownership, so the returned reference is good only while the child exists.
    return parent.addChild(std::move(g));
}

}  // namespace content
