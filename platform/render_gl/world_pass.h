#pragma once
// The 3D part of a frame: the sky (or the camera's solid colour), the meshes under the main
// camera lit by the screen's ambient light and its first directional light, then the ground
// grids blended over them, all fogged by the screen's render settings. Meshes that share a mesh
// are drawn in one instanced call (opaque ones front to back by mesh, translucent ones back to
// front after them); objects outside the view are skipped.
//
// Threads: the drawer's GL context must be current on the calling thread. Ownership: owns its
// GL objects; meshes are cached by weak pointer, their GL copies freed once they are gone.
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/engine/scene.h"

namespace platform::render_gl {

class WorldPass {
public:
    // Fails when a shader does not build.
    static base::Result<std::unique_ptr<WorldPass>> create();
    ~WorldPass();
    WorldPass(const WorldPass&) = delete;
    WorldPass& operator=(const WorldPass&) = delete;

    // Draws into the bound framebuffer (colour and depth cleared here) of this size.
    void draw(engine::Scene& scene, int width, int height);
    // Frees the GL copies of meshes that no longer exist.
    void dropDeadResources();

    // How many instanced draw calls and objects the last draw made (benchmarks, tests).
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
