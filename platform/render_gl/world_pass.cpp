#include "platform/render_gl/world_pass.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "platform/render_gl/clip_space.h"
#include "platform/render_gl/framebuffer.h"
#include "platform/render_gl/gl_program.h"
#include "platform/render_gl/mesh_buffers.h"

namespace platform::render_gl {

using engine::Mat4;
using engine::Vec3;
using engine::Vec4;

namespace {

// Shared by the mesh and grid shaders: fog by the distance from the camera. FOG is the mode the
// program is made for: 0 none, 1 linear, 2 exponential, 3 exponential squared.
const char* kFogSource = R"(
uniform vec3 uFogParams;  // start, end, density
uniform vec3 uFogColour;
uniform vec3 uCameraPos;
vec3 fogged(vec3 c, vec3 world) {
#if FOG == 0
    return c;
#else
    float d = length(world - uCameraPos);
#if FOG == 1
    float keep = clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
#elif FOG == 2
    float keep = exp(-uFogParams.z * d);
#else
    float keep = exp(-(uFogParams.z * d) * (uFogParams.z * d));
#endif
    return mix(uFogColour, c, keep);
#endif
}
)";

const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec3 iNormal0;
layout(location = 7) in vec3 iNormal1;
layout(location = 8) in vec3 iNormal2;
layout(location = 9) in vec4 iColour;
uniform mat4 uClipFromWorld;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColour;
void main() {
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vColour = iColour;
    gl_Position = uClipFromWorld * world;
}
)";

const char* kMeshFragmentHead = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColour;
// LIT is the shading the program is made for: 0 unlit, 1 the scene's lighting, 2 plain (overlay
// shapes, snapshots).
uniform vec3 uToLight;
uniform vec3 uLightColour;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
out vec4 oColour;
)";

const char* kMeshFragmentBody = R"(
void main() {
    vec3 c = vColour.rgb;
#if LIT == 1
    float len = length(vNormal);
    vec3 n = len > 1e-6 ? vNormal / len : vec3(0.0, 1.0, 0.0);
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    float diffuse = max(dot(n, uToLight), 0.0);
    vec3 toEye = normalize(uCameraPos - vWorld);
    float highlight = diffuse > 0.0 ? pow(max(dot(n, normalize(uToLight + toEye)), 0.0), 48.0) * 0.18 : 0.0;
    c = c * (ambient + diffuse * uLightColour) + highlight * uLightColour;
    // A soft shoulder instead of a hard clip: lit faces keep their shading up to white.
    vec3 over = max(c - 0.8, 0.0);
    c = min(c, vec3(0.8)) + over / (1.0 + over / 0.2);
#elif LIT == 2
    // Ambient and diffuse alone, so shapes read as their own colour with some shading for
    // depth; a mesh without normals is lit fully.
    float len = length(vNormal);
    float diffuse = len > 1e-6 ? max(dot(vNormal / len, uToLight), 0.0) : 1.0;
    c *= uAmbientSky + diffuse * uLightColour;
#endif
    oColour = vec4(clamp(fogged(c, vWorld), 0.0, 1.0), vColour.a);
}
)";

// A triangle over the whole screen; each pixel looks up the sky in its view direction.
const char* kSkyVertex = R"(#version 330 core
uniform mat4 uWorldFromClip;
out vec3 vNear;
out vec3 vFar;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vec4 n = uWorldFromClip * vec4(p, -1.0, 1.0);
    vec4 f = uWorldFromClip * vec4(p, 1.0, 1.0);
    vNear = n.xyz / n.w;
    vFar = f.xyz / f.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec3 vNear;
in vec3 vFar;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
out vec4 oColour;
void main() {
    vec3 d = normalize(vFar - vNear);
    // Bright at the horizon, deepening upwards; a soft haze into the ground colour below it.
    vec3 c = d.y >= 0.0 ? mix(uHorizon, uTop, pow(d.y, 0.6)) : mix(uHorizon, uGround, smoothstep(0.0, 0.25, -d.y));
    oColour = vec4(c, 1.0);
}
)";

const char* kGridVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
uniform mat4 uClipFromWorld;
uniform vec3 uCentre;
uniform float uExtent;
out vec3 vWorld;
void main() {
    vWorld = uCentre + vec3(aCorner.x, 0.0, aCorner.y) * uExtent;
    gl_Position = uClipFromWorld * vec4(vWorld, 1.0);
}
)";

const char* kGridFragmentHead = R"(#version 330 core
in vec3 vWorld;
uniform vec3 uCentre;
uniform float uExtent;
uniform float uCell;
uniform float uMajor;
uniform vec4 uPlane;
uniform vec4 uLine;
uniform vec4 uMajorLine;
out vec4 oColour;
// Coverage of lines one pixel wide at the integers of coord.
float lines(vec2 coord) {
    vec2 width = fwidth(coord);
    vec2 g = abs(fract(coord - 0.5) - 0.5) / max(width, vec2(1e-6));
    // Lines thinner than a cell's tenth on screen fade out instead of shimmering.
    float fade = 1.0 - smoothstep(0.12, 0.35, max(width.x, width.y));
    return (1.0 - min(min(g.x, g.y), 1.0)) * fade;
}
)";

const char* kGridFragmentBody = R"(
void main() {
    vec2 coord = vWorld.xz / uCell;
    float minor = lines(coord);
    float major = lines(coord / uMajor);
    // Straight alpha "over" of the minor lines, then the major ones, on the plane's colour.
    vec4 c = uPlane;
    float a = uLine.a * minor;
    c.rgb = mix(c.rgb, uLine.rgb, a / max(c.a + a - c.a * a, 1e-4));
    c.a = c.a + a - c.a * a;
    a = uMajorLine.a * major;
    c.rgb = mix(c.rgb, uMajorLine.rgb, a / max(c.a + a - c.a * a, 1e-4));
    c.a = c.a + a - c.a * a;
    float r = length(vWorld.xz - uCentre.xz) / uExtent;
    c.a *= 1.0 - smoothstep(0.55, 1.0, r);
    oColour = vec4(fogged(c.rgb, vWorld), c.a);
}
)";

struct DrawItem {
    const MeshBuffers* mesh;
    Instance instance;
    float depth;    // along the camera's forward, for sorting translucent items
    bool mirrored;  // an odd number of negative scales turns its winding over
};

// The six planes of the view volume from the clip matrix; a sphere outside any is not seen.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
        const Vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
        const Vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
        const Vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
        for (Vec4& p : planes) {
            const float len = glm::length(Vec3(p));
            if (len > 0) p /= len;
        }
    }
    bool outside(const Vec3& c, float radius) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), c) + p.w < -radius) return true;
        return false;
    }
};

// Where the 3D view is seen from: the main camera, or a snapshot's explicit one.
struct ViewSetup {
    Mat4 clipFromWorld{1.0f};
    Vec3 eye{0};
    Vec3 forward{0, 0, 1};
    // Pixels per world unit at depth 1 (perspective) or at any depth (orthographic).
    float pixelsPerUnit = 1;
    bool orthographic = false;
    float nearPlane = 0.01f;
};

// A projection "as Camera::projectionMatrix" (perspective or orthographic, left-handed, depth
// -1 near to 1 far) and a world-to-camera matrix (z the depth), drawn on `height` pixels.
ViewSetup viewFrom(const Mat4& projection, const Mat4& worldToCamera, int height) {
    ViewSetup v;
    v.clipFromWorld = glClipFromWorld(projection, worldToCamera);
    const Mat4 cameraToWorld = glm::inverse(worldToCamera);
    v.eye = Vec3(cameraToWorld[3]);
    const Vec3 forward(cameraToWorld[2]);
    v.forward = glm::length(forward) > 0 ? glm::normalize(forward) : Vec3(0, 0, 1);
    // Both kinds scale y by 1 / (half the view's height at depth 1, or at any depth).
    v.pixelsPerUnit = std::fabs(projection[1][1]) * static_cast<float>(height) * 0.5f;
    v.orthographic = projection[2][3] == 0.0f;
    // A perspective's [2][2] is (far + near) / (far - near) and [3][2] -2 far near / (far - near).
    if (!v.orthographic && std::fabs(projection[2][2] + 1.0f) > 1e-6f)
        v.nearPlane = std::max(-projection[3][2] / (projection[2][2] + 1.0f), 1e-4f);
    return v;
}

// How the meshes of one drawing are shaded.
struct Lighting {
    int mode = 0;  // LIT: 0 unlit, 1 the scene's lighting, 2 plain
    Vec3 toLight{0, 1, 0};
    Vec3 lightColour{1};
    Vec3 ambientSky{0};
    Vec3 ambientGround{0};
    const engine::RenderSettings* fog = nullptr;  // none: no fog
};

constexpr int kLitModes = 3;
constexpr int kFogModes = 4;

// FOG of these settings (none: no fog).
int fogModeOf(const engine::RenderSettings* rs) {
    if (!rs || !rs->fog) return 0;
    switch (rs->fogMode) {
        case engine::RenderSettings::FogMode::Linear: return 1;
        case engine::RenderSettings::FogMode::Exponential: return 2;
        case engine::RenderSettings::FogMode::ExponentialSquared: return 3;
    }
    return 0;
}

void setFogUniforms(const engine::RenderSettings* rs, GLint params, GLint colour) {
    if (!rs) return;
    glUniform3f(params, rs->fogStartDistance, rs->fogEndDistance, rs->fogDensity);
    glUniform3f(colour, rs->fogColor.r, rs->fogColor.g, rs->fogColor.b);
}

std::string variantDefines(int lit, int fog) {
    return "#define LIT " + std::to_string(lit) + "\n#define FOG " + std::to_string(fog) + "\n";
}

// The mesh program made for one shading and one fog mode, with its uniforms.
struct MeshProgram {
    GlProgram program;
    GLint clipFromWorld = -1, toLight = -1, lightColour = -1, ambientSky = -1, ambientGround = -1, fogParams = -1,
          fogColour = -1, cameraPos = -1;
};

// The grid program made for one fog mode, with its uniforms.
struct GridProgram {
    GlProgram program;
    GLint clipFromWorld = -1, centre = -1, extent = -1, cell = -1, major = -1, plane = -1, line = -1, majorLine = -1,
          fogParams = -1, fogColour = -1, cameraPos = -1;
};

base::Result<MeshProgram> makeMeshProgram(const std::string& fragment, int lit, int fog) {
    auto made = linkProgram(kMeshVertex, fragment.c_str(), variantDefines(lit, fog));
    if (!made) return made.error();
    MeshProgram p;
    p.program = std::move(made).value();
    const GlProgram& m = p.program;
    p.clipFromWorld = m.uniform("uClipFromWorld");
    p.toLight = m.uniform("uToLight");
    p.lightColour = m.uniform("uLightColour");
    p.ambientSky = m.uniform("uAmbientSky");
    p.ambientGround = m.uniform("uAmbientGround");
    p.fogParams = m.uniform("uFogParams");
    p.fogColour = m.uniform("uFogColour");
    p.cameraPos = m.uniform("uCameraPos");
    return p;
}

base::Result<GridProgram> makeGridProgram(const std::string& fragment, int fog) {
    auto made = linkProgram(kGridVertex, fragment.c_str(), variantDefines(0, fog));
    if (!made) return made.error();
    GridProgram p;
    p.program = std::move(made).value();
    const GlProgram& g = p.program;
    p.clipFromWorld = g.uniform("uClipFromWorld");
    p.centre = g.uniform("uCentre");
    p.extent = g.uniform("uExtent");
    p.cell = g.uniform("uCell");
    p.major = g.uniform("uMajor");
    p.plane = g.uniform("uPlane");
    p.line = g.uniform("uLine");
    p.majorLine = g.uniform("uMajorLine");
    p.fogParams = g.uniform("uFogParams");
    p.fogColour = g.uniform("uFogColour");
    p.cameraPos = g.uniform("uCameraPos");
    return p;
}

// A program variant linked when first drawn with: each one costs the driver a compile (on
// llvmpipe several milliseconds and hundreds of KiB), and most screens use one or two of them.
// A variant that fails to link is not tried again; what it would draw is left out.
template <class Program>
struct LazyProgram {
    std::optional<Program> program;
    bool failed = false;

    template <class Make>
    const Program* get(Make&& make) {
        if (!program && !failed) {
            auto made = make();
            if (made) program.emplace(std::move(made).value());
            else failed = true;
        }
        return program ? &*program : nullptr;
    }
};

// Handles read as solid shapes: mostly their own colour, lit from the viewer.
constexpr float kOverlayAmbient = 0.6f;
// Snapshots: as the screen's meshes were first shaded, a third from everywhere.
constexpr float kSnapshotAmbient = 0.35f;
// Opaque meshes are handed to the driver in parts of about this many triangles.
constexpr size_t kFlushTriangles = 4000;
// Snapshots are as big as their target, at most this many pixels a side.
constexpr int kMaxSnapshotSide = 4096;

}  // namespace

struct WorldPass::State {
    // Variants, each linked when first used: [LIT * kFogModes + FOG], [FOG].
    std::string meshFragment, gridFragment;
    std::vector<LazyProgram<MeshProgram>> meshPrograms = std::vector<LazyProgram<MeshProgram>>(kLitModes * kFogModes);
    std::vector<LazyProgram<GridProgram>> gridPrograms = std::vector<LazyProgram<GridProgram>>(kFogModes);
    GlProgram sky;
    struct {
        GLint worldFromClip, top, horizon, ground;
    } su{};
    GLuint emptyVao = 0;
    GLuint gridVao = 0, gridVbo = 0;
    std::unique_ptr<MeshBufferCache> meshes;
    std::vector<DrawItem> opaque, translucent;
    std::vector<engine::GroundGrid*> grids;  // this frame's, gathered with the meshes
    std::vector<Instance> upload;
    bool flushInParts = false;  // this drawing's target is not multisampled
    // The snapshot's target (multisampled when asked) and what it is resolved into.
    Framebuffer snapshotTarget, snapshotResolved;
    Stats stats;

    ~State() {
        if (gridVbo) glDeleteBuffers(1, &gridVbo);
        if (gridVao) glDeleteVertexArrays(1, &gridVao);
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
    }

    void beginCollect() {
        opaque.clear();
        translucent.clear();
        stats = Stats{};
    }

    // Adds g's mesh to this frame's draws unless it cannot show: culled against the view, and a
    // built-in shape drawn small takes a coarser level of its mesh.
    void collect(const engine::GameObject& g, const ViewSetup& view, const Frustum& frustum) {
        auto* renderer = g.getComponent<engine::MeshRenderer>();
        if (!renderer || !renderer->enabled()) return;
        auto* filter = g.getComponent<engine::MeshFilter>();
        if (!filter || !filter->sharedMesh) return;
        const Mat4 worldFromLocal = g.transform().localToWorldMatrix();
        const glm::mat3 linear(worldFromLocal);
        const float det = glm::determinant(linear);
        if (std::fabs(det) < 1e-12f) return;  // squashed flat: nothing to see
        const MeshBuffers* m = meshes->buffersFor(filter->sharedMesh);
        if (!m) return;
        const Vec3 centre = Vec3(worldFromLocal * Vec4(m->centre, 1));
        const float scale = std::max({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
        if (frustum.outside(centre, m->radius * scale)) {
            ++stats.culled;
            return;
        }
        const float depth = glm::dot(centre - view.eye, view.forward);
        if (auto type = engine::primitiveOf(filter->sharedMesh.get())) {
            const Vec3 axes(glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2]));
            const float across = engine::primitiveRoundDiameter(*type, axes) * view.pixelsPerUnit /
                                 (view.orthographic ? 1.0f : std::max(depth, view.nearPlane));
            const int level = engine::primitiveLevelFor(*type, across);
            if (level > 0)
                if (const MeshBuffers* coarse = meshes->buffersFor(engine::primitiveMesh(*type, level))) m = coarse;
        }
        const Vec4 c = renderer->color();
        DrawItem item{m, instanceOf(worldFromLocal, c), depth, det < 0};
        (c.a < 0.999f ? translucent : opaque).push_back(item);
    }

    void finishCollect() {
        // Opaque: grouped by mesh (and winding) for instancing, near ones first within a group.
        std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.mesh != b.mesh) return a.mesh < b.mesh;
            if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
            return a.depth < b.depth;
        });
        std::sort(translucent.begin(), translucent.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
        stats.objects = static_cast<int>(opaque.size() + translucent.size());
    }

    void uploadInstances(const std::vector<DrawItem>& items) {
        upload.clear();
        upload.reserve(items.size());
        for (const DrawItem& d : items) upload.push_back(d.instance);
        meshes->uploadInstances(upload.data(), upload.size());
    }

    // Back faces are culled for meshes whose triangles face the way their normals do.
    static void setCulling(const DrawItem& item) {
        const GLenum front = item.mesh->frontFace;
        if (!front) {
            glDisable(GL_CULL_FACE);
            return;
        }
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(item.mirrored ? (front == GL_CW ? GL_CCW : GL_CW) : front);
    }

    // Runs of the same mesh and winding in opaque items, each drawn with one instanced call. Into
    // a plain target every few thousand triangles go to the driver at once, so that a software
    // rasteriser shades them while this thread submits the rest (into a multisampled one that
    // costs more than it gains).
    void drawOpaque(const std::vector<DrawItem>& items) {
        size_t pending = 0;
        uploadInstances(items);
        size_t i = 0;
        while (i < items.size()) {
            size_t j = i + 1;
            while (j < items.size() && items[j].mesh == items[i].mesh && items[j].mirrored == items[i].mirrored) ++j;
            const MeshBuffers* m = items[i].mesh;
            setCulling(items[i]);
            glBindVertexArray(m->vao);
            meshes->pointInstances(i);
            glDrawElementsInstanced(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
            ++stats.drawCalls;
            pending += static_cast<size_t>(m->indexCount / 3) * (j - i);
            if (flushInParts && pending >= kFlushTriangles) {
                glFlush();
                pending = 0;
            }
            i = j;
        }
    }

    // Translucent items one by one, far to near. Each first lays down its depth alone, then
    // blends only its nearest surface, so its back faces do not show through its front.
    void drawTranslucent(const std::vector<DrawItem>& items) {
        uploadInstances(items);
        for (size_t i = 0; i < items.size(); ++i) {
            const MeshBuffers* m = items[i].mesh;
            setCulling(items[i]);
            glBindVertexArray(m->vao);
            meshes->pointInstances(i);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LESS);
            glDrawElementsInstanced(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr, 1);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LEQUAL);
            glDrawElementsInstanced(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr, 1);
            stats.drawCalls += 2;
        }
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    }

    // False when the variant cannot be had (it failed to link): nothing is to be drawn with it.
    bool useMeshProgram(const ViewSetup& view, const Lighting& l) {
        const int fog = fogModeOf(l.fog);
        const MeshProgram* program = meshPrograms[static_cast<size_t>(l.mode * kFogModes + fog)].get(
            [&] { return makeMeshProgram(meshFragment, l.mode, fog); });
        if (!program) return false;
        const MeshProgram& mu = *program;
        glUseProgram(mu.program.id());
        glUniformMatrix4fv(mu.clipFromWorld, 1, GL_FALSE, &view.clipFromWorld[0][0]);
        glUniform3f(mu.toLight, l.toLight.x, l.toLight.y, l.toLight.z);
        glUniform3f(mu.lightColour, l.lightColour.x, l.lightColour.y, l.lightColour.z);
        glUniform3f(mu.ambientSky, l.ambientSky.x, l.ambientSky.y, l.ambientSky.z);
        glUniform3f(mu.ambientGround, l.ambientGround.x, l.ambientGround.y, l.ambientGround.z);
        glUniform3f(mu.cameraPos, view.eye.x, view.eye.y, view.eye.z);
        setFogUniforms(l.fog, mu.fogParams, mu.fogColour);
        return true;
    }

    // The collected meshes: opaque ones first, then the sky when there is one (behind them, so
    // only the pixels they leave are shaded), then translucent ones blended over both.
    void drawCollected(const ViewSetup& view, const Lighting& lighting, const engine::RenderSettings* sky) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        if (!useMeshProgram(view, lighting)) return;
        glDisable(GL_BLEND);
        if (!opaque.empty()) drawOpaque(opaque);
        glDisable(GL_CULL_FACE);
        if (sky) {
            drawSky(*sky, view.clipFromWorld);
            if (!translucent.empty() && !useMeshProgram(view, lighting)) return;
        }
        blendOver();
        if (!translucent.empty()) drawTranslucent(translucent);
        glDisable(GL_CULL_FACE);
    }

    // On the far plane, where nothing was drawn: the depth test leaves the covered pixels alone.
    void drawSky(const engine::RenderSettings& rs, const Mat4& clipFromWorld) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glUseProgram(sky.id());
        const Mat4 inv = glm::inverse(clipFromWorld);
        glUniformMatrix4fv(su.worldFromClip, 1, GL_FALSE, &inv[0][0]);
        glUniform3f(su.top, rs.skyTopColor.r, rs.skyTopColor.g, rs.skyTopColor.b);
        glUniform3f(su.horizon, rs.skyHorizonColor.r, rs.skyHorizonColor.g, rs.skyHorizonColor.b);
        glUniform3f(su.ground, rs.skyGroundColor.r, rs.skyGroundColor.g, rs.skyGroundColor.b);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    }

    void drawGrids(const engine::RenderSettings& rs, const Mat4& clipFromWorld, const Vec3& eye) {
        if (grids.empty()) return;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        const int fog = fogModeOf(&rs);
        const GridProgram* program = gridPrograms[static_cast<size_t>(fog)].get([&] { return makeGridProgram(gridFragment, fog); });
        if (!program) {
            glDepthMask(GL_TRUE);
            return;
        }
        const GridProgram& gu = *program;
        glUseProgram(gu.program.id());
        glUniformMatrix4fv(gu.clipFromWorld, 1, GL_FALSE, &clipFromWorld[0][0]);
        setFogUniforms(&rs, gu.fogParams, gu.fogColour);
        glUniform3f(gu.cameraPos, eye.x, eye.y, eye.z);
        glBindVertexArray(gridVao);
        for (engine::GroundGrid* g : grids) {
            const Vec3 c = g->transform().position();
            glUniform3f(gu.centre, c.x, c.y, c.z);
            glUniform1f(gu.extent, std::max(g->extent, 1e-3f));
            glUniform1f(gu.cell, std::max(g->cellSize, 1e-3f));
            glUniform1f(gu.major, static_cast<float>(std::max(g->majorEvery, 1)));
            glUniform4fv(gu.plane, 1, &g->planeColor[0]);
            glUniform4fv(gu.line, 1, &g->lineColor[0]);
            glUniform4fv(gu.majorLine, 1, &g->majorLineColor[0]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            ++stats.drawCalls;
        }
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    }

    // The overlay's items over everything drawn so far: the depth is cleared, so they hide one
    // another (in list order on ties) but nothing of the scene hides them.
    void drawOverlay(const engine::Overlay& overlay, const ViewSetup& view) {
        if (overlay.items().empty()) return;
        std::vector<const MeshBuffers*> drawn;
        upload.clear();
        for (const engine::OverlayItem& item : overlay.items()) {
            if (!item.mesh || std::fabs(glm::determinant(glm::mat3(item.worldFromLocal))) < 1e-12f) continue;
            const MeshBuffers* m = meshes->buffersFor(item.mesh);
            if (!m) continue;
            drawn.push_back(m);
            upload.push_back(instanceOf(item.worldFromLocal, item.colour));
        }
        if (drawn.empty()) return;
        meshes->uploadInstances(upload.data(), upload.size());
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        blendOver();
        Lighting plain;
        plain.mode = 2;
        plain.toLight = -view.forward;
        plain.ambientSky = plain.ambientGround = Vec3(kOverlayAmbient);
        plain.lightColour = Vec3(1.0f - kOverlayAmbient);
        if (!useMeshProgram(view, plain)) return;
        // Neighbours in the list that share a mesh go in one instanced call: its instances are
        // drawn in order, so ties and blending come out as they would one by one.
        for (size_t i = 0; i < drawn.size();) {
            size_t j = i + 1;
            while (j < drawn.size() && drawn[j] == drawn[i]) ++j;
            glBindVertexArray(drawn[i]->vao);
            meshes->pointInstances(i);
            glDrawElementsInstanced(GL_TRIANGLES, drawn[i]->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
            ++stats.drawCalls;
            i = j;
        }
    }

    // The snapshot's targets for this size and sample count, made when they change.
    base::Result<void> snapshotTargets(int width, int height, int samples) {
        const bool resolve = samples > 1;
        if (snapshotTarget && snapshotTarget.width() == width && snapshotTarget.height() == height &&
            (snapshotTarget.samples() > 1) == resolve)
            return {};
        snapshotTarget = Framebuffer();
        snapshotResolved = Framebuffer();
        if (resolve) {
            auto ms = Framebuffer::create(width, height, samples);
            auto plain = ms ? Framebuffer::create(width, height) : base::Result<Framebuffer>(ms.error());
            if (ms && plain) {
                snapshotTarget = std::move(ms).value();
                snapshotResolved = std::move(plain).value();
                return {};
            }
            // No multisampling then: the snapshot is drawn into a plain target.
        }
        auto plain = Framebuffer::create(width, height);
        if (!plain) return plain.error();
        snapshotTarget = std::move(plain).value();
        return {};
    }
};

WorldPass::WorldPass(Key, std::unique_ptr<State> state) : s_(std::move(state)) {}
WorldPass::~WorldPass() = default;

base::Result<std::unique_ptr<WorldPass>> WorldPass::create() {
    auto s = std::make_unique<State>();
    s->meshFragment = std::string(kMeshFragmentHead) + kFogSource + kMeshFragmentBody;
    s->gridFragment = std::string(kGridFragmentHead) + kFogSource + kGridFragmentBody;
    // One variant now, so that a driver that cannot build the programs fails here, with a reason,
    // rather than drawing nothing later.
    if (auto first = makeMeshProgram(s->meshFragment, 0, 0); !first) return first.error();
    else s->meshPrograms[0].program.emplace(std::move(first).value());
    auto sky = linkProgram(kSkyVertex, kSkyFragment);
    if (!sky) return sky.error();
    s->sky = std::move(sky).value();
    const GlProgram& k = s->sky;
    s->su = {k.uniform("uWorldFromClip"), k.uniform("uTop"), k.uniform("uHorizon"), k.uniform("uGround")};

    s->meshes = std::make_unique<MeshBufferCache>();
    glGenVertexArrays(1, &s->emptyVao);
    glGenVertexArrays(1, &s->gridVao);
    glBindVertexArray(s->gridVao);
    glGenBuffers(1, &s->gridVbo);
    glBindBuffer(GL_ARRAY_BUFFER, s->gridVbo);
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindVertexArray(0);
    return std::make_unique<WorldPass>(Key{}, std::move(s));
}

const WorldPass::Stats& WorldPass::lastStats() const { return s_->stats; }

void WorldPass::dropDeadResources() { s_->meshes->dropDead(); }

void WorldPass::draw(engine::Scene& scene, const engine::Overlay& overlay, int width, int height) {
    (void)width;
    State& s = *s_;
    const engine::Camera* camera = engine::Camera::main(scene);
    const engine::RenderSettings& rs = scene.renderSettings();
    const bool skybox = camera && camera->clearFlags == engine::Camera::ClearFlags::Skybox;
    // The sky of a screen without a camera: Camera's default background.
    const Vec4 solid = camera ? camera->backgroundColor : engine::Camera().backgroundColor;
    glClearColor(solid.r, solid.g, solid.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.stats = Stats{};
    if (!camera) return;
    const ViewSetup view = viewFrom(camera->projectionMatrix(), camera->worldToCameraMatrix(), height);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    s.flushInParts = samples <= 1;
    glDisable(GL_BLEND);

    // One walk over the screen gathers the frame's meshes, its light (the first directional light
    // switched on) and its ground grids.
    s.beginCollect();
    s.grids.clear();
    const Frustum frustum(view.clipFromWorld);
    Lighting lighting;
    scene.forEachObject([&](engine::GameObject& g) {
        if (!g.activeInHierarchy()) return;
        s.collect(g, view, frustum);
        // The list is gathered only where there is a light (most objects have none).
        if (lighting.mode == 0 && g.getComponent<engine::Light>())
            for (engine::Light* l : g.getComponents<engine::Light>())
                if (l->enabled() && l->type == engine::Light::Type::Directional) {
                    lighting.mode = 1;
                    lighting.toLight = -glm::normalize(l->transform().forward());
                    lighting.lightColour = Vec3(l->color) * l->intensity;
                    break;
                }
        if (auto* grid = g.getComponent<engine::GroundGrid>(); grid && grid->enabled())
            s.grids.push_back(grid);
    });
    s.finishCollect();

    lighting.ambientSky = Vec3(rs.ambientSkyColor) * rs.ambientIntensity;
    lighting.ambientGround = Vec3(rs.ambientGroundColor) * rs.ambientIntensity;
    lighting.fog = &rs;
    s.drawCollected(view, lighting, skybox ? &rs : nullptr);
    // Grids blend over what is there (the frame's alpha stays 1).
    s.drawGrids(rs, view.clipFromWorld, view.eye);
    s.drawOverlay(overlay, view);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

base::Result<engine::Image> WorldPass::snapshot(const engine::GameObject& root, const engine::SnapshotView& view,
                                                int samples) {
    if (view.width <= 0 || view.height <= 0 || view.width > kMaxSnapshotSide || view.height > kMaxSnapshotSide)
        return base::Error{"a snapshot's size must be between 1 and 4096 pixels a side"};
    State& s = *s_;
    s.flushInParts = false;  // small drawings
    if (auto made = s.snapshotTargets(view.width, view.height, samples); !made) return made.error();
    s.snapshotTarget.bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const ViewSetup setup = viewFrom(view.projection, view.worldToCamera, view.height);
    s.beginCollect();
    const Frustum frustum(setup.clipFromWorld);
    // The root whatever its own flag (templates are kept switched off), its descendants only
    // while switched on.
    std::function<void(const engine::GameObject&)> walk = [&](const engine::GameObject& g) {
        s.collect(g, setup, frustum);
        for (const engine::GameObject* child : g.children())
            if (child->activeSelf()) walk(*child);
    };
    walk(root);
    s.finishCollect();

    // The view's light in plain shading, no fog: a small picture keeps the object's own colours
    // (no highlight washing them out).
    Lighting lighting;
    lighting.mode = 2;
    lighting.toLight = glm::length(view.toLight) > 0 ? glm::normalize(view.toLight) : Vec3(0, 1, 0);
    lighting.lightColour = view.lightColour * (1.0f - kSnapshotAmbient);
    lighting.ambientSky = lighting.ambientGround = Vec3(kSnapshotAmbient);
    s.drawCollected(setup, lighting, nullptr);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    if (s.snapshotResolved) {
        s.snapshotTarget.blitColourTo(s.snapshotResolved.id());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.snapshotResolved.id());
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.snapshotTarget.id());
    }
    engine::Image image = readBoundFramebuffer(view.width, view.height);
    return image;
}

}  // namespace platform::render_gl
