#include "platform/render_gl/gl_program.h"

namespace platform::render_gl {

namespace {

base::Result<GLuint> compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        return base::Error{std::string("shader does not compile: ") + log};
    }
    return shader;
}

}  // namespace

base::Result<GlProgram> linkProgram(const char* vertex, const char* fragment) {
    const auto vs = compile(GL_VERTEX_SHADER, vertex);
    if (!vs) return vs.error();
    const auto fs = compile(GL_FRAGMENT_SHADER, fragment);
    if (!fs) {
        glDeleteShader(*vs);
        return fs.error();
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, *vs);
    glAttachShader(program, *fs);
    glLinkProgram(program);
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        return base::Error{std::string("shaders do not link: ") + log};
    }
    return GlProgram(program);
}

}  // namespace platform::render_gl
