#pragma once
// The 3D part of a frame: the sky (or the camera's solid colour), the meshes under the main
// camera lit by the screen's ambient light and its first directional light, then the ground
// grids blended over them, all fogged by the screen's render settings; last the engine's overlay
// (an editor's handles) with the depth cleared, so the scene hides none of it. Meshes that share
// a mesh are drawn in one instanced call (opaque ones front to back by mesh, translucent ones
// back to front after them); objects outside the view are skipped, and built-in shapes drawn
// small take a coarser level of their mesh.
//
// A snapshot is the same drawing (culling, levels of detail, instancing) of one hierarchy alone
// under an explicit camera and light, shaded plainly (ambient and diffuse, no fog), on a
// transparent background, into a target of its own.
//
// Threads: the drawer's GL context must be current on the calling thread. Ownership: owns its
// GL objects; meshes are cached by weak pointer, their GL copies freed once they are gone.
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/engine/overlay.h"
#include "platform/engine/render.h"
#include "platform/engine/scene.h"

namespace platform::render_gl {

class WorldPass {
public:
    // Fails when a shader does not build.
    static base::Result<std::unique_ptr<WorldPass>> create();
    ~WorldPass();
    WorldPass(const WorldPass&) = delete;
    WorldPass& operator=(const WorldPass&) = delete;

    // Draws into the bound framebuffer (colour and depth cleared here) of this size: the scene,
    // then the overlay's items. Leaves depth testing and blending off.
    void draw(engine::Scene& scene, const engine::Overlay& overlay, int width, int height);
    // root's hierarchy alone (see Renderer::renderSnapshot), with `samples` per pixel, read back
    // rows top to bottom. Leaves its own target bound: the caller binds its framebuffer again.
    base::Result<engine::Image> snapshot(const engine::GameObject& root, const engine::SnapshotView& view, int samples);
    // Frees the GL copies of meshes that no longer exist.
    void dropDeadResources();

    // How many draw calls and objects the last draw made (benchmarks, tests).
    struct Stats {
        int drawCalls = 0;
        int objects = 0;
        int culled = 0;
    };
    const Stats& lastStats() const;

private:
    struct State;

public:
    class Key {
        friend class WorldPass;
        Key() = default;
    };
    WorldPass(Key, std::unique_ptr<State> state);

private:
    std::unique_ptr<State> s_;
};

}  // namespace platform::render_gl
