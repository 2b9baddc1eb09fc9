#pragma once
// The drawer's passes that are not the screen's own meshes: the engine's overlay (drawn over the
// scene with the depth buffer cleared) and snapshots of one hierarchy into an image with alpha.
// Both shade with a simple lit colour of their own, so what the screen's mesh shading gains (fog,
// say) never reaches handles or previews.
//
// Threads and ownership as GlDrawer's, which owns the pass: every call needs its GL context
// current; the pass borrows the drawer's mesh cache, which outlives it.
#include <memory>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/render.h"
#include "platform/render_gl/mesh_buffers.h"

namespace platform::render_gl {

class MeshPass {
public:
    // Fails when the shaders do.
    static base::Result<std::unique_ptr<MeshPass>> create(MeshBufferCache& meshes);
    ~MeshPass();
    MeshPass(const MeshPass&) = delete;
    MeshPass& operator=(const MeshPass&) = delete;

    // Into the bound framebuffer: clears its depth, then draws the items depth-tested among
    // themselves, lit from the viewer (viewForward: the camera's forward, world). Leaves depth
    // testing off, as the widgets want it.
    void drawOverlay(const engine::Overlay& overlay, const engine::Mat4& clipFromWorld, const engine::Vec3& viewForward);
    // Draws root's hierarchy alone into an offscreen target of the view's size and reads it
    // back, rows top to bottom. Afterwards framebuffer restoreFbo is bound again with a viewport
    // of restoreWidth × restoreHeight.
    engine::Result<engine::Image> snapshot(const engine::GameObject& root, const engine::SnapshotView& view,
                                           GLuint restoreFbo, int restoreWidth, int restoreHeight);

private:
    struct State;

public:
    class Key {
        friend class MeshPass;
        Key() = default;
    };
    MeshPass(Key, std::unique_ptr<State> state);

private:
    std::unique_ptr<State> s_;
};

}  // namespace platform::render_gl
