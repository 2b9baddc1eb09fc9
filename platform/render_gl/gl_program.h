#pragma once
// OpenGL 3.3 core entry points and shader programs, for the drawer's passes. Every call needs the
// drawer's GL context current on the calling thread.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace platform::render_gl {

// The program, deleted with its owner.
class GlProgram {
public:
    GlProgram() = default;
    explicit GlProgram(GLuint id) : id_(id) {}
    GlProgram(GlProgram&& o) noexcept : id_(o.id_) { o.id_ = 0; }
    GlProgram& operator=(GlProgram&& o) noexcept {
        std::swap(id_, o.id_);
        return *this;
    }
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    ~GlProgram() {
        if (id_) glDeleteProgram(id_);
    }
    GLuint id() const { return id_; }
    GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }
    explicit operator bool() const { return id_ != 0; }

private:
    GLuint id_ = 0;
};

// A linked program of a vertex and a fragment shader; fails with the compiler's or linker's words.
// `defines` ("#define NAME VALUE" lines) goes into both right after their #version line, so one
// source makes variants of a program without the branches a drawing does not take (a software
// rasteriser tends to run both sides of a branch, however uniform).
base::Result<GlProgram> linkProgram(const char* vertexSource, const char* fragmentSource,
                                    std::string_view defines = {});

// Alpha blending "over", the one blend every pass uses: on an opaque frame the alpha stays 1, on a
// snapshot's transparent background it becomes the coverage. The drawing thread's context.
void blendOver();

}  // namespace platform::render_gl
