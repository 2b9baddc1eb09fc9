#pragma once
// A fingerprint of everything a frame's picture is made of: the active objects in hierarchy
// order with their transforms, the fields of the engine's components that the renderer and the
// widget layout read (meshes and materials, cameras, lights, ground grids, canvases, rect
// transforms, layout groups, texts, images, controls and their hover/press state, fields with
// their caret, drop-downs, scroll positions), the screen's render settings, the onGui labels,
// the overlay and the screen size. App components draw only through these, so two frames with
// equal signatures show the same pixels; the frame loop leaves such a frame undrawn.
//
// Meshes, sprites and textures count by identity (they are shared immutable values).
// Threads: frame-loop thread only.
#include <cstdint>

#include "platform/engine/math.h"

namespace engine {

class Scene;
class Gui;
class Overlay;

uint64_t frameSignature(const Scene& scene, const Gui& gui, const Overlay& overlay, Vec2 screenSize,
                        double unscaledNow);

}  // namespace engine
