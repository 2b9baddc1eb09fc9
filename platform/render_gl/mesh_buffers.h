#pragma once
// GL copies of engine meshes: uploaded on first use, keyed by the mesh, and freed once the mesh is
// gone (the cache holds meshes weakly). Needs the GL context it was used in to be current for
// every call and for its destruction.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <memory>
#include <unordered_map>

#include "platform/engine/render_components.h"

namespace platform::render_gl {

struct MeshBuffers {
    std::weak_ptr<const engine::Mesh> mesh;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    engine::Vec3 boundsMin{0, 0, 0};  // the mesh's local box, for culling
    engine::Vec3 boundsMax{0, 0, 0};
};

// True when nothing of the buffers' box can show: all of its corners lie beyond one face of the
// view volume of clipFromLocal (OpenGL clip space). Conservative: a box that merely crosses a
// corner of the view is kept.
bool outsideView(const engine::Mat4& clipFromLocal, const MeshBuffers& buffers);

// Vertex layout: location 0 position, location 1 normal (zero when the mesh has none).
class MeshBufferCache {
public:
    MeshBufferCache() = default;
    ~MeshBufferCache();
    MeshBufferCache(const MeshBufferCache&) = delete;
    MeshBufferCache& operator=(const MeshBufferCache&) = delete;

    // Nullptr for an empty mesh, or one whose indices run past its vertices.
    const MeshBuffers* buffersFor(const std::shared_ptr<const engine::Mesh>& mesh);
    // Frees the buffers of meshes that no longer exist.
    void dropDead();

private:
    static void free(MeshBuffers& m);
    std::unordered_map<const engine::Mesh*, MeshBuffers> meshes_;
};

}  // namespace platform::render_gl
