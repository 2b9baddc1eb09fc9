#include "platform/render_gl/world_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "platform/render_gl/clip_space.h"
#include "platform/render_gl/gl_program.h"

namespace platform::render_gl {

using engine::Mat4;
using engine::Vec3;
using engine::Vec4;

namespace {

// Shared by the mesh and grid shaders: fog by the distance from the camera.
const char* kFogSource = R"(
uniform int uFogMode;     // 0 none, 1 linear, 2 exponential, 3 exponential squared
uniform vec3 uFogParams;  // start, end, density
uniform vec3 uFogColour;
uniform vec3 uCameraPos;
vec3 fogged(vec3 c, vec3 world) {
    if (uFogMode == 0) return c;
    float d = length(world - uCameraPos);
    float keep;
    if (uFogMode == 1) keep = clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) keep = exp(-uFogParams.z * d);
    else keep = exp(-(uFogParams.z * d) * (uFogParams.z * d));
    return mix(uFogColour, c, keep);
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
uniform int uLit;
uniform vec3 uToLight;
uniform vec3 uLightColour;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
out vec4 oColour;
)";

const char* kMeshFragmentBody = R"(
void main() {
    vec3 c = vColour.rgb;
    if (uLit != 0) {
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
    }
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

struct MeshBuffers {
    std::weak_ptr<const engine::Mesh> mesh;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    Vec3 centre{0};
    float radius = 0;
    // The winding of its front faces on the screen when drawn unmirrored, so back faces can be
    // culled; 0 when its triangles do not agree with its normals (it is drawn from both sides).
    GLenum frontFace = 0;
};

// Whether the triangles of a mesh all face the way its normals do, and which winding that
// gives on the screen. In the engine's left-handed frame (as in clip space) a triangle facing
// the viewer, numbered so that cross(b - a, c - a) points out of the surface, turns clockwise on
// the screen.
GLenum frontFaceOf(const engine::Mesh& mesh) {
    if (mesh.normals.size() != mesh.vertices.size()) return 0;
    size_t outward = 0, inward = 0;
    const size_t triangles = mesh.triangles.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        const uint32_t a = mesh.triangles[t * 3], b = mesh.triangles[t * 3 + 1], c = mesh.triangles[t * 3 + 2];
        const Vec3 n = glm::cross(mesh.vertices[b] - mesh.vertices[a], mesh.vertices[c] - mesh.vertices[a]);
        const float d = glm::dot(n, mesh.normals[a] + mesh.normals[b] + mesh.normals[c]);
        if (d > 0) ++outward;
        else if (d < 0) ++inward;
    }
    // Degenerate triangles vote for neither side and are drawn (or culled) with the rest.
    if (outward > 0 && inward == 0) return GL_CW;
    if (inward > 0 && outward == 0) return GL_CCW;
    return 0;
}

// Per instance: model matrix (4 columns), normal matrix (3 columns), colour.
struct Instance {
    float model[16];
    float normal[9];
    float colour[4];
};
static_assert(sizeof(Instance) == 29 * sizeof(float));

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

void setFogUniforms(const engine::RenderSettings& rs, GLint mode, GLint params, GLint colour) {
    int m = 0;
    if (rs.fog) {
        switch (rs.fogMode) {
            case engine::RenderSettings::FogMode::Linear: m = 1; break;
            case engine::RenderSettings::FogMode::Exponential: m = 2; break;
            case engine::RenderSettings::FogMode::ExponentialSquared: m = 3; break;
        }
    }
    glUniform1i(mode, m);
    glUniform3f(params, rs.fogStartDistance, rs.fogEndDistance, rs.fogDensity);
    glUniform3f(colour, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
}

}  // namespace

struct WorldPass::State {
    GlProgram mesh, sky, grid;
    struct {
        GLint clipFromWorld, lit, toLight, lightColour, ambientSky, ambientGround, fogMode, fogParams, fogColour, cameraPos;
    } mu{};
    struct {
        GLint worldFromClip, top, horizon, ground;
    } su{};
    struct {
        GLint clipFromWorld, centre, extent, cell, major, plane, line, majorLine, fogMode, fogParams, fogColour, cameraPos;
    } gu{};
    GLuint emptyVao = 0;
    GLuint gridVao = 0, gridVbo = 0;
    GLuint instanceVbo = 0;
    size_t instanceCapacity = 0;
    std::unordered_map<const engine::Mesh*, MeshBuffers> meshes;
    std::vector<DrawItem> opaque, translucent;
    std::vector<Instance> upload;
    Stats stats;

    ~State() {
        for (auto& [_, m] : meshes) freeMesh(m);
        if (instanceVbo) glDeleteBuffers(1, &instanceVbo);
        if (gridVbo) glDeleteBuffers(1, &gridVbo);
        if (gridVao) glDeleteVertexArrays(1, &gridVao);
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
    }

    // Points the bound vertex array's per-instance attributes at instance `first` of the shared
    // buffer (OpenGL 3.3 has no base instance for instanced draws).
    void pointInstances(size_t first) const {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const auto stride = static_cast<GLsizei>(sizeof(Instance));
        const size_t base = first * sizeof(Instance);
        auto at = [base](size_t floats) { return reinterpret_cast<const void*>(base + floats * sizeof(float)); };
        for (GLuint c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(2 + c);
            glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride, at(c * 4));
            glVertexAttribDivisor(2 + c, 1);
        }
        for (GLuint c = 0; c < 3; ++c) {
            glEnableVertexAttribArray(6 + c);
            glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride, at(16 + c * 3));
            glVertexAttribDivisor(6 + c, 1);
        }
        glEnableVertexAttribArray(9);
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, at(25));
        glVertexAttribDivisor(9, 1);
    }

    static void freeMesh(MeshBuffers& m) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
        glDeleteVertexArrays(1, &m.vao);
    }

    // Buffers for a mesh, uploaded on first use; nullptr for an empty or malformed mesh.
    const MeshBuffers* buffersFor(const std::shared_ptr<const engine::Mesh>& mesh) {
        auto it = meshes.find(mesh.get());
        if (it != meshes.end()) {
            if (it->second.mesh.lock() == mesh) return it->second.vao ? &it->second : nullptr;
            freeMesh(it->second);  // a new mesh at a freed one's address
            meshes.erase(it);
        }
        MeshBuffers m;
        m.mesh = mesh;
        // Indices past the vertex list would read outside the buffer: such a mesh is not drawn
        // (remembered as such, so it is not checked again every frame).
        bool drawable = !mesh->vertices.empty() && !mesh->triangles.empty();
        for (uint32_t index : mesh->triangles)
            if (index >= mesh->vertices.size()) drawable = false;
        if (!drawable) {
            meshes[mesh.get()] = m;
            return nullptr;
        }
        std::vector<float> interleaved;
        interleaved.reserve(mesh->vertices.size() * 6);
        const bool hasNormals = mesh->normals.size() == mesh->vertices.size();
        for (size_t i = 0; i < mesh->vertices.size(); ++i) {
            const Vec3 p = mesh->vertices[i];
            const Vec3 n = hasNormals ? mesh->normals[i] : Vec3(0);
            interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        const Vec3 lo = mesh->boundsMin(), hi = mesh->boundsMax();
        m.centre = (lo + hi) * 0.5f;
        m.radius = glm::length(hi - lo) * 0.5f;
        m.frontFace = frontFaceOf(*mesh);
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
        // The per-instance attributes read the shared instance buffer (pointed at each run's first
        // instance before its draw).
        pointInstances(0);
        glGenBuffers(1, &m.ebo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
        const size_t whole = mesh->triangles.size() / 3 * 3;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(whole * sizeof(uint32_t)), mesh->triangles.data(),
                     GL_STATIC_DRAW);
        m.indexCount = static_cast<GLsizei>(whole);
        glBindVertexArray(0);
        return &(meshes[mesh.get()] = m);
    }

    // The objects to draw this frame, culled and split into opaque and translucent; built-in
    // shapes drawn small take a coarser level of their mesh.
    void collect(engine::Scene& scene, const Mat4& clipFromWorld, const engine::Camera& camera, int height) {
        opaque.clear();
        translucent.clear();
        stats = Stats{};
        const Frustum frustum(clipFromWorld);
        const Vec3 eye = camera.transform().position();
        const Vec3 forward = camera.transform().forward();
        // Pixels per world unit at depth 1 (perspective) or at any depth (orthographic).
        const float pixelsPerUnit = camera.orthographic
                                        ? static_cast<float>(height) / (2 * std::max(camera.orthographicSize, 1e-6f))
                                        : static_cast<float>(height) / (2 * std::tan(glm::radians(camera.fieldOfView) * 0.5f));
        scene.forEachObject([&](engine::GameObject& g) {
            auto* renderer = g.getComponent<engine::MeshRenderer>();
            if (!renderer || !renderer->enabled()) return;
            auto* filter = g.getComponent<engine::MeshFilter>();
            if (!filter || !filter->sharedMesh || !g.activeInHierarchy()) return;
            const Mat4 worldFromLocal = g.transform().localToWorldMatrix();
            const glm::mat3 linear(worldFromLocal);
            if (std::fabs(glm::determinant(linear)) < 1e-12f) return;  // squashed flat: nothing to see
            const MeshBuffers* m = buffersFor(filter->sharedMesh);
            if (!m) return;
            const Vec3 centre = Vec3(worldFromLocal * Vec4(m->centre, 1));
            const float scale = std::max({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
            if (frustum.outside(centre, m->radius * scale)) {
                ++stats.culled;
                return;
            }
            const float depth = glm::dot(centre - eye, forward);
            if (auto type = engine::primitiveOf(filter->sharedMesh.get())) {
                const float across = 2 * m->radius * scale * pixelsPerUnit /
                                     (camera.orthographic ? 1.0f : std::max(depth, camera.nearClipPlane));
                const int level = engine::primitiveLevelFor(*type, across);
                if (level > 0)
                    if (const MeshBuffers* coarse = buffersFor(engine::primitiveMesh(*type, level))) m = coarse;
            }
            DrawItem item;
            item.mesh = m;
            item.mirrored = glm::determinant(linear) < 0;
            std::memcpy(item.instance.model, &worldFromLocal[0][0], sizeof item.instance.model);
            const glm::mat3 normalToWorld = glm::transpose(glm::inverse(linear));
            std::memcpy(item.instance.normal, &normalToWorld[0][0], sizeof item.instance.normal);
            const Vec4 c = renderer->color();
            std::memcpy(item.instance.colour, &c[0], sizeof item.instance.colour);
            item.depth = depth;
            (c.a < 0.999f ? translucent : opaque).push_back(item);
        });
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
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const size_t bytes = upload.size() * sizeof(Instance);
        // New (or orphaned) storage each frame, so the driver need not wait for the last frame.
        if (bytes > instanceCapacity) instanceCapacity = std::max(bytes, instanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr, GL_STREAM_DRAW);
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), upload.data());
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

    // Runs of the same mesh and winding in opaque items, each drawn with one instanced call.
    void drawOpaque(const std::vector<DrawItem>& items) {
        uploadInstances(items);
        size_t i = 0;
        while (i < items.size()) {
            size_t j = i + 1;
            while (j < items.size() && items[j].mesh == items[i].mesh && items[j].mirrored == items[i].mirrored) ++j;
            const MeshBuffers* m = items[i].mesh;
            setCulling(items[i]);
            glBindVertexArray(m->vao);
            pointInstances(i);
            glDrawElementsInstanced(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
            ++stats.drawCalls;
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
            pointInstances(i);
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

    void drawSky(const engine::RenderSettings& rs, const Mat4& clipFromWorld) {
        glDisable(GL_DEPTH_TEST);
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
    }

    void drawGrids(engine::Scene& scene, const engine::RenderSettings& rs, const Mat4& clipFromWorld, const Vec3& eye) {
        std::vector<engine::GroundGrid*> grids;
        scene.forEachObject([&](engine::GameObject& g) {
            if (auto* grid = g.getComponent<engine::GroundGrid>(); grid && grid->enabled() && g.activeInHierarchy())
                grids.push_back(grid);
        });
        if (grids.empty()) return;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glUseProgram(grid.id());
        glUniformMatrix4fv(gu.clipFromWorld, 1, GL_FALSE, &clipFromWorld[0][0]);
        setFogUniforms(rs, gu.fogMode, gu.fogParams, gu.fogColour);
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
};

WorldPass::WorldPass(Key, std::unique_ptr<State> state) : s_(std::move(state)) {}
WorldPass::~WorldPass() = default;

base::Result<std::unique_ptr<WorldPass>> WorldPass::create() {
    auto s = std::make_unique<State>();
    const std::string meshFragment = std::string(kMeshFragmentHead) + kFogSource + kMeshFragmentBody;
    const std::string gridFragment = std::string(kGridFragmentHead) + kFogSource + kGridFragmentBody;
    auto mesh = linkProgram(kMeshVertex, meshFragment.c_str());
    if (!mesh) return mesh.error();
    s->mesh = std::move(mesh).value();
    auto sky = linkProgram(kSkyVertex, kSkyFragment);
    if (!sky) return sky.error();
    s->sky = std::move(sky).value();
    auto grid = linkProgram(kGridVertex, gridFragment.c_str());
    if (!grid) return grid.error();
    s->grid = std::move(grid).value();
    const GlProgram& m = s->mesh;
    s->mu = {m.uniform("uClipFromWorld"), m.uniform("uLit"),         m.uniform("uToLight"),
             m.uniform("uLightColour"),   m.uniform("uAmbientSky"),  m.uniform("uAmbientGround"),
             m.uniform("uFogMode"),       m.uniform("uFogParams"),   m.uniform("uFogColour"),
             m.uniform("uCameraPos")};
    const GlProgram& k = s->sky;
    s->su = {k.uniform("uWorldFromClip"), k.uniform("uTop"), k.uniform("uHorizon"), k.uniform("uGround")};
    const GlProgram& g = s->grid;
    s->gu = {g.uniform("uClipFromWorld"), g.uniform("uCentre"),   g.uniform("uExtent"),    g.uniform("uCell"),
             g.uniform("uMajor"),         g.uniform("uPlane"),    g.uniform("uLine"),      g.uniform("uMajorLine"),
             g.uniform("uFogMode"),       g.uniform("uFogParams"), g.uniform("uFogColour"), g.uniform("uCameraPos")};

    glGenVertexArrays(1, &s->emptyVao);
    glGenBuffers(1, &s->instanceVbo);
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

void WorldPass::dropDeadResources() {
    for (auto it = s_->meshes.begin(); it != s_->meshes.end();) {
        if (it->second.mesh.expired()) {
            State::freeMesh(it->second);
            it = s_->meshes.erase(it);
        } else {
            ++it;
        }
    }
}

void WorldPass::draw(engine::Scene& scene, int width, int height) {
    (void)width;
    const engine::Camera* camera = engine::Camera::main(scene);
    const engine::RenderSettings& rs = scene.renderSettings();
    const bool skybox = camera && camera->clearFlags == engine::Camera::ClearFlags::Skybox;
    // The sky of a screen without a camera: Camera's default background.
    const Vec4 solid = camera ? camera->backgroundColor : engine::Camera().backgroundColor;
    glClearColor(solid.r, solid.g, solid.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s_->stats = Stats{};
    if (!camera) return;
    const Mat4 clipFromWorld = glClipFromWorld(*camera);
    const Vec3 eye = camera->transform().position();
    glDisable(GL_BLEND);
    if (skybox) s_->drawSky(rs, clipFromWorld);

    s_->collect(scene, clipFromWorld, *camera, height);
    engine::Light* light = nullptr;
    scene.forEachObject([&](engine::GameObject& g) {
        if (light || !g.activeInHierarchy()) return;
        for (engine::Light* l : g.getComponents<engine::Light>())
            if (l->enabled() && l->type == engine::Light::Type::Directional) {
                light = l;
                return;
            }
    });
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(s_->mesh.id());
    glUniformMatrix4fv(s_->mu.clipFromWorld, 1, GL_FALSE, &clipFromWorld[0][0]);
    glUniform1i(s_->mu.lit, light ? 1 : 0);
    const Vec3 sky = Vec3(rs.ambientSkyColor) * rs.ambientIntensity;
    const Vec3 ground = Vec3(rs.ambientGroundColor) * rs.ambientIntensity;
    glUniform3f(s_->mu.ambientSky, sky.x, sky.y, sky.z);
    glUniform3f(s_->mu.ambientGround, ground.x, ground.y, ground.z);
    glUniform3f(s_->mu.cameraPos, eye.x, eye.y, eye.z);
    setFogUniforms(rs, s_->mu.fogMode, s_->mu.fogParams, s_->mu.fogColour);
    if (light) {
        const Vec3 toLight = -glm::normalize(light->transform().forward());
        const Vec3 colour = Vec3(light->color) * light->intensity;
        glUniform3f(s_->mu.toLight, toLight.x, toLight.y, toLight.z);
        glUniform3f(s_->mu.lightColour, colour.x, colour.y, colour.z);
    }
    glDisable(GL_BLEND);
    if (!s_->opaque.empty()) s_->drawOpaque(s_->opaque);
    // Translucent objects and grids blend over what is there; the frame's alpha stays 1.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    if (!s_->translucent.empty()) s_->drawTranslucent(s_->translucent);
    glDisable(GL_CULL_FACE);
    s_->drawGrids(scene, rs, clipFromWorld, eye);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace platform::render_gl
