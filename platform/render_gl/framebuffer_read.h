#pragma once
// Reading back the pixels of the framebuffer bound for reading. Needs a current GL context.
#include "platform/engine/image.h"

namespace platform::render_gl {

// width × height RGBA pixels from the bottom left of the read framebuffer, rows top to bottom.
engine::Image readBoundFramebuffer(int width, int height);

}  // namespace platform::render_gl
