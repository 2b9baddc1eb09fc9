#pragma once
// The shapes the transform handles are drawn with, built once and shared (immutable; any thread
// may read them once built, building is frame-loop work).
#include <memory>

#include "platform/engine/render_components.h"

namespace platform::runtime_editor::detail {

// A cone standing on the xz plane: base radius 1 at y = 0, apex at y = 1.
std::shared_ptr<const engine::Mesh> coneMesh();
// A ring about the y axis in the xz plane: radius 1, tube radius kRingTube.
std::shared_ptr<const engine::Mesh> ringMesh();
inline constexpr float kRingTube = 0.018f;

}  // namespace platform::runtime_editor::detail
