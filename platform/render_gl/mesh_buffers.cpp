#include "platform/render_gl/mesh_buffers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::render_gl {

using engine::Vec3;

namespace {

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

}  // namespace

Instance instanceOf(const engine::Mat4& worldFromLocal, const engine::Vec4& colour) {
    Instance i;
    std::memcpy(i.model, &worldFromLocal[0][0], sizeof i.model);
    const glm::mat3 normalToWorld = glm::transpose(glm::inverse(glm::mat3(worldFromLocal)));
    std::memcpy(i.normal, &normalToWorld[0][0], sizeof i.normal);
    std::memcpy(i.colour, &colour[0], sizeof i.colour);
    return i;
}

MeshBufferCache::MeshBufferCache() { glGenBuffers(1, &instanceVbo_); }

MeshBufferCache::~MeshBufferCache() {
    for (auto& [_, m] : meshes_) free(m);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
}

void MeshBufferCache::free(MeshBuffers& m) {
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
}

void MeshBufferCache::pointInstances(size_t first) const {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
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

void MeshBufferCache::uploadInstances(const Instance* first, size_t count) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const size_t bytes = count * sizeof(Instance);
    if (bytes > instanceCapacity_) instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), first);
}

const MeshBuffers* MeshBufferCache::buffersFor(const std::shared_ptr<const engine::Mesh>& mesh) {
    auto it = meshes_.find(mesh.get());
    if (it != meshes_.end()) {
        if (it->second.mesh.lock() == mesh) return it->second.vao ? &it->second : nullptr;
        free(it->second);  // a new mesh at a freed one's address
        meshes_.erase(it);
    }
    MeshBuffers m;
    m.mesh = mesh;
    // Indices past the vertex list would read outside the buffer: such a mesh is not drawn.
    bool drawable = !mesh->vertices.empty() && !mesh->triangles.empty();
    for (uint32_t index : mesh->triangles)
        if (index >= mesh->vertices.size()) drawable = false;
    if (!drawable) {
        meshes_[mesh.get()] = m;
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
    return &(meshes_[mesh.get()] = m);
}

void MeshBufferCache::dropDead() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.mesh.expired()) {
            free(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform::render_gl
