#pragma once
// Compiling and linking GLSL programs. Needs a current GL context on the calling thread.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>

#include "base/result.h"

namespace platform::render_gl {

// The vertex stage of a mesh: attributes 0 position and 1 normal (local); uniforms uClipFromWorld,
// uWorldFromLocal and uNormalToWorld; out vNormal, the world normal, for the fragment stage.
extern const char* const kMeshVertexShader;

// The linked program, or the compiler's or linker's message.
base::Result<GLuint> linkProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace platform::render_gl
