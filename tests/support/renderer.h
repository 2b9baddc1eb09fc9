#pragma once
// The renderer a test draws with: the headless GL renderer when it asks for pixels, else one that
// draws nothing (the same screen size either way). Tests that link plovik_render_gl only.
#include <memory>
#include <string>

#include "platform/engine/render.h"
#include "platform/render_gl.h"

namespace testsupport {

// Fails when GL was asked for and cannot start here.
inline base::Result<std::unique_ptr<engine::Renderer>> testRenderer(bool withGl, int width, int height) {
    if (withGl) return platform::render_gl::createHeadlessRenderer(width, height);
    return std::unique_ptr<engine::Renderer>(std::make_unique<engine::NullRenderer>(width, height));
}

}  // namespace testsupport
