#pragma once
// Draws a frame with OpenGL 3.3 core into an offscreen framebuffer of a fixed size and reads it
// back. Shared by the headless and the windowed renderer so both give the same pixels.
//
// A frame: the 3D view (world_pass: sky, meshes, ground grids, then the engine's overlay),
// multisampled when the driver offers it and the screen wants it (RenderSettings::multisampling)
// and resolved into the frame, else drawn into the frame directly; then the widgets and labels
// (ui_pass) drawn straight into the resolved frame, where their own edges are anti-aliased.
// Snapshots of one hierarchy are drawn by the world pass into its own target, with as many
// samples as the frame.
//
// Threads: every call needs the GL context it was created in to be current on the calling thread
// (the owning renderer makes it current). Ownership: owns its GL objects and passes; the
// destructor frees the GL objects, so it too needs the context current.
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/engine/image.h"
#include "platform/engine/render.h"

namespace platform::render_gl {

class GlDrawer {
public:
    struct Options {
        // Samples per pixel of the 3D view, at most what the driver offers; 0 or 1 is none.
        int samples = 4;
    };
    // Fails when a shader, the framebuffer or the font fails.
    static base::Result<std::unique_ptr<GlDrawer>> create(int width, int height, const Options& options);
    static base::Result<std::unique_ptr<GlDrawer>> create(int width, int height) { return create(width, height, Options{}); }
    ~GlDrawer();
    GlDrawer(const GlDrawer&) = delete;
    GlDrawer& operator=(const GlDrawer&) = delete;

    int width() const;
    int height() const;
    // The samples per pixel the 3D view is drawn with (1: none).
    int samples() const;
    // The 3D view, then the widgets and the gui labels; leaves the frame's framebuffer bound.
    void draw(engine::Scene& scene, const engine::Gui& gui);
    // root's hierarchy alone, offscreen (see Renderer::renderSnapshot); the frame is untouched and
    // its framebuffer bound again afterwards.
    base::Result<engine::Image> snapshot(const engine::GameObject& root, const engine::SnapshotView& view);
    // The last frame (opaque black before the first), rows top to bottom.
    engine::Image read();
    // Copies the last frame to framebuffer 0 (the window's back buffer).
    void blitToDefaultFramebuffer();
    // Waits until the GPU has finished the frame (benchmarks).
    void finish();

private:
    struct State;

public:
    // Only GlDrawer can make a Key, so only create() constructs one (through make_unique).
    class Key {
        friend class GlDrawer;
        Key() = default;
    };
    GlDrawer(Key, std::unique_ptr<State> state);

private:
    std::unique_ptr<State> s_;
};

}  // namespace platform::render_gl
