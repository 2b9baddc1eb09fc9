#pragma once
// Draws a frame with OpenGL 3.3 core into an offscreen framebuffer of a fixed size and reads it
// back. Shared by the headless and the windowed renderer so both give the same pixels.
//
// Threads: every call needs the GL context it was created in to be current on the calling thread
// (the owning renderer makes it current). Ownership: owns its GL objects and the glyph atlas; the
// destructor frees the GL objects, so it too needs the context current. Meshes are cached by
// weak pointer, and so are sprite images: their GL copies are freed once they are gone.
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/engine/image.h"
#include "platform/engine/render.h"

namespace platform::render_gl {

class GlDrawer {
public:
    // Fails when a shader, the framebuffer or the font fails.
    static base::Result<std::unique_ptr<GlDrawer>> create(int width, int height);
    ~GlDrawer();
    GlDrawer(const GlDrawer&) = delete;
    GlDrawer& operator=(const GlDrawer&) = delete;

    int width() const;
    int height() const;
    // Sky, meshes under the main camera, the engine's overlay, canvas widgets, then the gui labels; leaves the
    // offscreen framebuffer bound for drawing.
    void draw(engine::Scene& scene, const engine::Gui& gui);
    // root's hierarchy alone, offscreen (see Renderer::renderSnapshot); the frame is untouched.
    engine::Result<engine::Image> snapshot(const engine::GameObject& root, const engine::SnapshotView& view);
    // The last frame (opaque black before the first), rows top to bottom.
    engine::Image read();
    // Copies the last frame to framebuffer 0 (the window's back buffer).
    void blitToDefaultFramebuffer();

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
