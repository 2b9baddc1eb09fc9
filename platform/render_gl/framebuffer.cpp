/*
 * Builds an offscreen target from two renderbuffers, moves its ownership around, copies its colour
 * to another framebuffer and reads pixels into CPU memory. create() and blitColourTo() change the
 * GL framebuffer bindings and do not restore them, so a caller binds its own target again before
 * drawing. readBoundFramebuffer() takes no Framebuffer: it reads whatever is bound for reading, so
 * that binding has to be set first.
 */
#include "platform/render_gl/framebuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::render_gl {

base::Result<Framebuffer> Framebuffer::create(int width, int height, int samples) {
    Framebuffer f;
    f.width_ = width;
    f.height_ = height;
    // Zero asks for single-sampled storage, so samples of 1, 0 or below all take that path.
    const GLsizei asked = samples > 1 ? samples : 0;
    glGenFramebuffers(1, &f.fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo_);
    glGenRenderbuffers(1, &f.colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, f.colour_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, asked, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.colour_);
    glGenRenderbuffers(1, &f.depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, f.depth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, asked, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, f.depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return base::Error{"an offscreen framebuffer is incomplete"};
    GLint got = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, f.colour_);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
    // A single-sampled renderbuffer reports 0 samples, counted here as 1.
    f.samples_ = std::max(1, static_cast<int>(got));
    return f;
}

Framebuffer& Framebuffer::operator=(Framebuffer&& o) noexcept {
    if (this != &o) {
        // Freeing first leaves zeros here, so the swaps hand o zeros and its destructor deletes
        // nothing.
        release();
        std::swap(fbo_, o.fbo_);
        std::swap(colour_, o.colour_);
        std::swap(depth_, o.depth_);
        width_ = o.width_;
        height_ = o.height_;
        samples_ = o.samples_;
    }
    return *this;
}

void Framebuffer::release() {
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    fbo_ = colour_ = depth_ = 0;
}

void Framebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
}

void Framebuffer::blitColourTo(GLuint to) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

engine::Image readBoundFramebuffer(int width, int height) {
    engine::Image image;
    image.width = width;
    image.height = height;
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    // OpenGL returns the bottom row first: with height 3, output row 0 comes from read row 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row);
    return image;
}

}  // namespace platform::render_gl
