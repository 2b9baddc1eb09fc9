/*
 * Reads RGBA pixels from whichever framebuffer is currently bound for reading into an engine
 * image, flipping the row order on the way.
 */
#include "platform/render_gl/framebuffer_read.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>
#include <vector>

namespace platform::render_gl {

engine::Image readBoundFramebuffer(int width, int height) {
    engine::Image image;
    image.width = width;
    image.height = height;
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    // glReadPixels fills from the bottom, so of 4 rows, output row 0 takes read row 3.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row);
    return image;
}

}  // namespace platform::render_gl
