#pragma once
// Offscreen framebuffers (a colour and a depth renderbuffer, multisampled or not) and reading
// pixels back. Every call, and a Framebuffer's destruction, needs the GL context it was made in
// current on the calling thread.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <utility>

#include "base/result.h"
#include "platform/engine/image.h"

namespace platform::render_gl {

class Framebuffer {
public:
    Framebuffer() = default;
    // RGBA8 colour and 24-bit depth of width x height; samples > 1 asks for multisampling
    // (OpenGL may give more, samples() says what it gave). Fails when the driver cannot complete it.
    static base::Result<Framebuffer> create(int width, int height, int samples = 1);
    Framebuffer(Framebuffer&& o) noexcept { *this = std::move(o); }
    Framebuffer& operator=(Framebuffer&& o) noexcept;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    ~Framebuffer() { release(); }

    explicit operator bool() const { return fbo_ != 0; }
    GLuint id() const { return fbo_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }
    // Binds it for drawing and reading, with a viewport of its size.
    void bind() const;
    // Copies its colour into `to` (resolving the samples; the sizes must match).
    void blitColourTo(GLuint to) const;

private:
    void release();
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0, samples_ = 1;
};

// width × height RGBA pixels from the bottom left of the framebuffer bound for reading, rows top
// to bottom.
engine::Image readBoundFramebuffer(int width, int height);

}  // namespace platform::render_gl
