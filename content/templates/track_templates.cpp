/*
 * Builds two track pieces whose origins lie at road level, so a gate and a slab placed at the same
 * height fit together.
 */
#include "content/templates/track_templates.h"

#include "content/templates/template_parts.h"
#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "play/components/check_point_event.h"

namespace content {

using engine::GameObject;

std::unique_ptr<GameObject> checkpointTemplate(std::string name) {
    auto g = GameObject::create(std::move(name));
    auto& trigger = g->addComponent<engine::BoxCollider>();
    // Cars must pass through the gate rather than hit it.
    trigger.isTrigger = true;
    trigger.center = {0, 1.5f, 0};
    trigger.size = {12, 3, 1};
    g->addComponent<play::CheckPointEvent>();
    // Spans 0.007 to 0.017 in height, just above a slab's top at 0.005, so the two surfaces do not
    // flicker.
    shapePart(*g, engine::PrimitiveType::Cube, "Line", {0, 0.012f, 0}, {12, 0.01f, 0.5f}, {0.95f, 0.8f, 0.1f, 1});
    return g;
}

std::unique_ptr<GameObject> roadSlabTemplate(std::string name) {
    auto g = GameObject::create(std::move(name));
    auto& box = g->addComponent<engine::BoxCollider>();
    // Top at -0.045 + 0.05 = 0.005, flush with the asphalt shape's.
    box.center = {0, -0.045f, 0};
    box.size = {1, 0.1f, 1};
    shapePart(*g, engine::PrimitiveType::Cube, "Asphalt", {0, 0, 0}, {1, 0.01f, 1}, {0.3f, 0.3f, 0.33f, 1});
    return g;
}

}  // namespace content
