#pragma once
// Compiling and linking GLSL programs. Needs a current GL context on the calling thread.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>

namespace platform::render_gl {

// The linked program, or 0 with the compiler's or linker's message in error.
GLuint linkProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace platform::render_gl
