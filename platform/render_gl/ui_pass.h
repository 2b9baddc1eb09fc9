#pragma once
// The widget part of a frame: every canvas's widgets in drawing order (UiLayout), then the onGui
// labels. Images are rounded rectangles (optionally bordered) in their colour, or their sprite
// tinted by it, cut by their fill (horizontal, vertical or radial), tinted by their control's
// state; labels are laid out by text_layout at their size on the screen; focused fields show a
// blinking caret. Everything is clipped to the widget's clip rectangle with the scissor test (a
// label's glyphs are cut to its own rectangle as they are laid out), and drawn in as few batches
// as textures and clips allow.
//
// Threads: the drawer's GL context must be current on the calling thread. Ownership: owns its
// GL objects and glyph atlases; sprite textures are cached by weak pointer and freed once their
// image is gone.
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/engine/render.h"
#include "platform/engine/scene.h"

namespace platform::render_gl {

class UiPass {
public:
    // Fails when a shader or the font does not load.
    static base::Result<std::unique_ptr<UiPass>> create();
    ~UiPass();
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;

    // Blends over the bound framebuffer of this size (depth is not used).
    void draw(engine::Scene& scene, const engine::Gui& gui, int width, int height);
    void dropDeadResources();
    // Batches drawn last time (benchmarks, tests).
    int lastBatchCount() const;

private:
    struct State;

public:
    class Key {
        friend class UiPass;
        Key() = default;
    };
    UiPass(Key, std::unique_ptr<State> state);

private:
    std::unique_ptr<State> s_;
};

}  // namespace platform::render_gl
