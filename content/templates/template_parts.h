#pragma once
// The visible parts of the built-in templates: a coloured primitive shape as a child of a
// template's root, without a collider of its own (the root's collider covers the whole).
// Start-up only (templates are built before the frame loop runs).
#include <string>

#include "platform/engine.h"

namespace content {

engine::GameObject& shapePart(engine::GameObject& parent, engine::PrimitiveType type, std::string name,
                              engine::Vec3 position, engine::Vec3 scale, engine::Vec4 color,
                              engine::Vec3 euler = engine::Vec3(0));

}  // namespace content
