#pragma once
// A screen that shows every widget kind of the kit over a small 3D scene (sky, ground grid,
// light, fog), at the 576 x 1024 reference. Used by the render and window tests; not one of the
// app's screens.
#include "platform/engine.h"

namespace render_test {

inline constexpr const char* kGalleryScreen = "WidgetGallery";

void buildWidgetGallery(engine::Scene& scene);

}  // namespace render_test
