#include "platform/render_gl/mesh_buffers.h"

#include <vector>

namespace platform::render_gl {

MeshBufferCache::~MeshBufferCache() {
    for (auto& [_, m] : meshes_) free(m);
}

void MeshBufferCache::free(MeshBuffers& m) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
    glDeleteVertexArrays(1, &m.vao);
}

const MeshBuffers* MeshBufferCache::buffersFor(const std::shared_ptr<const engine::Mesh>& mesh) {
    auto it = meshes_.find(mesh.get());
    if (it != meshes_.end()) {
        if (it->second.mesh.lock() == mesh) return &it->second;
        free(it->second);  // a new mesh at a freed one's address
        meshes_.erase(it);
    }
    if (mesh->vertices.empty() || mesh->triangles.empty()) return nullptr;
    // Indices past the vertex list would read outside the buffer: such a mesh is not drawn.
    for (uint32_t index : mesh->triangles)
        if (index >= mesh->vertices.size()) return nullptr;
    std::vector<float> interleaved;
    interleaved.reserve(mesh->vertices.size() * 6);
    const bool hasNormals = mesh->normals.size() == mesh->vertices.size();
    for (size_t i = 0; i < mesh->vertices.size(); ++i) {
        const engine::Vec3 p = mesh->vertices[i];
        const engine::Vec3 n = hasNormals ? mesh->normals[i] : engine::Vec3(0);
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    MeshBuffers m;
    m.mesh = mesh;
    m.boundsMin = mesh->boundsMin();
    m.boundsMax = mesh->boundsMax();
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

bool outsideView(const engine::Mat4& clipFromLocal, const MeshBuffers& b) {
    engine::Vec4 corners[8];
    for (int c = 0; c < 8; ++c)
        corners[c] = clipFromLocal * engine::Vec4((c & 1) ? b.boundsMax.x : b.boundsMin.x,
                                                  (c & 2) ? b.boundsMax.y : b.boundsMin.y,
                                                  (c & 4) ? b.boundsMax.z : b.boundsMin.z, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            bool allBeyond = true;
            for (const auto& p : corners)
                if (side * p[axis] <= p.w) {
                    allBeyond = false;
                    break;
                }
            if (allBeyond) return true;
        }
    return false;
}

}  // namespace platform::render_gl
