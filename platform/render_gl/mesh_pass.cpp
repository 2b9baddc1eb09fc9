/*
 * Draws meshes one at a time with a small lit shader, for two callers that differ in target, light
 * and depth rule. Both set the shared uniforms once through begin and then issue one draw per mesh
 * through drawMesh, which takes its vertex arrays from the borrowed cache. The overlay goes into
 * whatever framebuffer is bound; a snapshot goes into an offscreen target kept between calls, is
 * read back, and then the caller's framebuffer is bound again. begin must come before drawMesh,
 * since it binds the program that the per-mesh uniforms are set on.
 */
#include "platform/render_gl/mesh_pass.h"

#include <cmath>
#include <functional>

#include "platform/engine/component.h"
#include "platform/engine/render_components.h"
#include "platform/render_gl/framebuffer_read.h"
#include "platform/render_gl/gl_program.h"

namespace platform::render_gl {

using engine::Mat4;
using engine::Vec3;
using engine::Vec4;

namespace {

const char* kFragment = R"(#version 330 core
in vec3 vNormal;
uniform vec4 uColour;
uniform vec3 uToLight;
uniform vec3 uLightColour;
uniform float uAmbient;
out vec4 oColour;
void main() {
    float len = length(vNormal);
    float d = len > 1e-6 ? max(dot(vNormal / len, uToLight), 0.0) : 1.0;
    vec3 c = uColour.rgb * (vec3(uAmbient) + (1.0 - uAmbient) * d * uLightColour);
    oColour = vec4(clamp(c, 0.0, 1.0), uColour.a);
}
)";

// Handles read as solid shapes: mostly their own colour, a little shading for depth.
constexpr float kOverlayAmbient = 0.6f;
// As the screen's meshes are shaded.
constexpr float kSnapshotAmbient = 0.35f;

}  // namespace

struct MeshPass::State {
    MeshBufferCache* meshes = nullptr;
    GLuint program = 0;
    GLint uClipFromWorld = -1, uWorldFromLocal = -1, uNormalToWorld = -1, uColour = -1, uToLight = -1,
          uLightColour = -1, uAmbient = -1;
    GLuint fbo = 0, colourRb = 0, depthRb = 0;
    int fboWidth = 0, fboHeight = 0;

    ~State() {
        freeTarget();
        if (program) glDeleteProgram(program);
    }
    void freeTarget() {
        if (colourRb) glDeleteRenderbuffers(1, &colourRb);
        if (depthRb) glDeleteRenderbuffers(1, &depthRb);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        // Zeroed names make a second call do nothing and make bindTarget build anew. Deleting the
        // bound framebuffer leaves the default one bound, so callers must bind their own
        // afterwards.
        fbo = colourRb = depthRb = 0;
        fboWidth = fboHeight = 0;
    }
    // The offscreen target of the snapshot, made (or remade) for this size; bound on success.
    bool bindTarget(int width, int height) {
        if (fbo && fboWidth == width && fboHeight == height) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            return true;
        }
        // One size is kept at a time, so snapshots that alternate between two sizes rebuild the
        // target on each call.
        freeTarget();
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colourRb);
        glBindRenderbuffer(GL_RENDERBUFFER, colourRb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourRb);
        glGenRenderbuffers(1, &depthRb);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            freeTarget();
            return false;
        }
        fboWidth = width;
        fboHeight = height;
        return true;
    }

    void begin(const Mat4& clipFromWorld, const Vec3& toLight, const Vec3& lightColour, float ambient) {
        glUseProgram(program);
        glUniformMatrix4fv(uClipFromWorld, 1, GL_FALSE, &clipFromWorld[0][0]);
        glUniform3f(uToLight, toLight.x, toLight.y, toLight.z);
        glUniform3f(uLightColour, lightColour.x, lightColour.y, lightColour.z);
        glUniform1f(uAmbient, ambient);
    }
    void drawMesh(const std::shared_ptr<const engine::Mesh>& mesh, const Mat4& worldFromLocal, const Vec4& c) {
        const glm::mat3 linear(worldFromLocal);
        // The absolute value keeps mirrored objects, whose determinant is negative. Returning here
        // also spares the inverse below a singular matrix.
        if (std::fabs(glm::determinant(linear)) < 1e-12f) return;  // squashed flat: nothing to see
        const MeshBuffers* m = meshes->buffersFor(mesh);
        if (!m) return;
        // The inverse transpose keeps normals perpendicular under uneven scale. Scaling x by 2
        // turns the tangent (1, -1, 0) into (2, -1, 0) and the normal (1, 1, 0) into (0.5, 1, 0),
        // whose dot product is still 0. The fragment shader restores unit length.
        const glm::mat3 normalToWorld = glm::transpose(glm::inverse(linear));
        glUniformMatrix4fv(uWorldFromLocal, 1, GL_FALSE, &worldFromLocal[0][0]);
        glUniformMatrix3fv(uNormalToWorld, 1, GL_FALSE, &normalToWorld[0][0]);
        glUniform4f(uColour, c.r, c.g, c.b, c.a);
        glBindVertexArray(m->vao);
        // The null pointer means offset zero in the index buffer that the bound vertex array
        // remembers.
        glDrawElements(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr);
    }
};

MeshPass::MeshPass(Key, std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
MeshPass::~MeshPass() = default;

base::Result<std::unique_ptr<MeshPass>> MeshPass::create(MeshBufferCache& meshes) {
    auto s = std::make_unique<State>();
    s->meshes = &meshes;
    const auto program = linkProgram(kMeshVertexShader, kFragment);
    if (!program) return program.error();
    s->program = *program;
    s->uClipFromWorld = glGetUniformLocation(s->program, "uClipFromWorld");
    s->uWorldFromLocal = glGetUniformLocation(s->program, "uWorldFromLocal");
    s->uNormalToWorld = glGetUniformLocation(s->program, "uNormalToWorld");
    s->uColour = glGetUniformLocation(s->program, "uColour");
    s->uToLight = glGetUniformLocation(s->program, "uToLight");
    s->uLightColour = glGetUniformLocation(s->program, "uLightColour");
    s->uAmbient = glGetUniformLocation(s->program, "uAmbient");
    return std::make_unique<MeshPass>(Key{}, std::move(s));
}

void MeshPass::drawOverlay(const engine::Overlay& overlay, const Mat4& clipFromWorld, const Vec3& viewForward) {
    if (overlay.items().empty()) return;
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The light shines along the view, so a camera looking down (0, 0, -1) gets a direction to the
    // light of (0, 0, 1). viewForward need not be unit length but must not be zero.
    s_->begin(clipFromWorld, -glm::normalize(viewForward), Vec3(1), kOverlayAmbient);
    for (const auto& item : overlay.items()) s_->drawMesh(item.mesh, item.worldFromLocal, item.colour);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
}

engine::Result<engine::Image> MeshPass::snapshot(const engine::GameObject& root, const engine::SnapshotView& view,
                                                 GLuint restoreFbo, int restoreWidth, int restoreHeight) {
    if (view.width <= 0 || view.height <= 0 || view.width > 4096 || view.height > 4096)
        return engine::Error{"a snapshot's size must be between 1 and 4096 pixels a side"};
    auto restore = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, restoreFbo);
        glViewport(0, 0, restoreWidth, restoreHeight);
    };
    // A target that failed has been deleted by now, so the caller's framebuffer has to be bound
    // again even on this path.
    if (!s_->bindTarget(view.width, view.height)) {
        restore();
        return engine::Error{"the snapshot's framebuffer is incomplete"};
    }
    glViewport(0, 0, view.width, view.height);
    // Pixels that no mesh covers keep alpha 0, so the image has a transparent background.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    s_->begin(view.projection * view.worldToCamera, view.toLight, view.lightColour, kSnapshotAmbient);
    // The root is drawn whatever its own active flag says, while an inactive child is skipped with
    // everything below it. A disabled renderer hides just its own mesh; the walk still goes on to
    // its children.
    std::function<void(const engine::GameObject&)> walk = [&](const engine::GameObject& g) {
        auto* renderer = g.getComponent<engine::MeshRenderer>();
        auto* filter = g.getComponent<engine::MeshFilter>();
        if (renderer && renderer->enabled() && filter && filter->sharedMesh)
            s_->drawMesh(filter->sharedMesh, g.transform().localToWorldMatrix(), renderer->color());
        for (const engine::GameObject* child : g.children())
            if (child->activeSelf()) walk(*child);
    };
    walk(root);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_->fbo);
    // Read before restore, which rebinds the framebuffer for reading as well as for drawing.
    engine::Image image = readBoundFramebuffer(view.width, view.height);
    restore();
    return image;
}

}  // namespace platform::render_gl
