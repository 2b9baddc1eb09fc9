#pragma once
// GL copies of engine meshes for the 3D view, its overlay and snapshots: uploaded on first use,
// keyed by the mesh, and freed once the mesh is gone (the cache holds meshes weakly). Every copy's
// vertex array also reads per-instance attributes from the cache's one instance buffer, so the
// objects that share a mesh are drawn in one instanced call.
//
// Vertex layout: location 0 position, 1 normal (zero when the mesh has none); per instance 2..5
// the model matrix's columns, 6..8 the normal matrix's, 9 the colour.
//
// Threads and lifetime: every call, and the destruction, needs the GL context the cache was made
// in current on the calling thread.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <memory>
#include <unordered_map>

#include "platform/engine/math.h"
#include "platform/engine/render_components.h"

namespace platform::render_gl {

struct MeshBuffers {
    std::weak_ptr<const engine::Mesh> mesh;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    // The sphere around the mesh's local box, for culling and levels of detail.
    engine::Vec3 centre{0};
    float radius = 0;
    // The winding of its front faces on the screen when drawn unmirrored, so back faces can be
    // culled; 0 when its triangles do not agree with its normals (it is drawn from both sides).
    GLenum frontFace = 0;
};

// One object to draw: model matrix, normal matrix, colour (the per-instance attributes).
struct Instance {
    float model[16];
    float normal[9];
    float colour[4];
};
static_assert(sizeof(Instance) == 29 * sizeof(float));

// The instance of a mesh drawn with worldFromLocal in colour (worldFromLocal must be invertible).
Instance instanceOf(const engine::Mat4& worldFromLocal, const engine::Vec4& colour);

class MeshBufferCache {
public:
    MeshBufferCache();
    ~MeshBufferCache();
    MeshBufferCache(const MeshBufferCache&) = delete;
    MeshBufferCache& operator=(const MeshBufferCache&) = delete;

    // Nullptr for an empty mesh, or one whose indices run past its vertices (remembered, so it is
    // not checked again every frame).
    const MeshBuffers* buffersFor(const std::shared_ptr<const engine::Mesh>& mesh);
    // Frees the buffers of meshes that no longer exist.
    void dropDead();

    // Replaces the instance buffer's contents (new storage, so the driver need not wait for the
    // draws of the last frame) with count instances, for the draws that follow.
    void uploadInstances(const Instance* first, size_t count);
    // Points the bound vertex array's per-instance attributes at instance `first` of the buffer
    // (OpenGL 3.3 has no base instance for instanced draws).
    void pointInstances(size_t first) const;

private:
    static void free(MeshBuffers& m);
    GLuint instanceVbo_ = 0;
    size_t instanceCapacity_ = 0;
    std::unordered_map<const engine::Mesh*, MeshBuffers> meshes_;
};

}  // namespace platform::render_gl
