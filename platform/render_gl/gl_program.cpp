/*
 * Turns a pair of GLSL sources into a linked program and sets the shared blend state.
 * linkProgram() injects the same defines into both sources, compiles each, links them and hands
 * the program id to a GlProgram, which then owns it. A failed compile or link deletes the GL
 * objects made so far and returns the driver's log.
 */
#include "platform/render_gl/gl_program.h"

namespace platform::render_gl {

namespace {

// The source with the defines after its first line (the #version, which must come first).
std::string withDefines(const char* source, std::string_view defines) {
    std::string s(source);
    if (defines.empty()) return s;
    const size_t eol = s.find('\n');
    std::string lines(defines);
    // Without this newline the last define would run into the source's next line.
    if (lines.back() != '\n') lines += '\n';
    s.insert(eol == std::string::npos ? s.size() : eol + 1, lines);
    return s;
}

base::Result<GLuint> compile(GLenum kind, const std::string& source) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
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

base::Result<GlProgram> linkProgram(const char* vertex, const char* fragment, std::string_view defines) {
    const auto vs = compile(GL_VERTEX_SHADER, withDefines(vertex, defines));
    if (!vs) return vs.error();
    const auto fs = compile(GL_FRAGMENT_SHADER, withDefines(fragment, defines));
    if (!fs) {
        glDeleteShader(*vs);
        return fs.error();
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, *vs);
    glAttachShader(program, *fs);
    glLinkProgram(program);
    // Attached shaders are only flagged here; GL frees them when the program is deleted.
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

void blendOver() {
    glEnable(GL_BLEND);
    // Alpha uses GL_ONE for the source: 0.5 over an empty 0 gives 0.5, where GL_SRC_ALPHA would
    // give 0.25.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace platform::render_gl
