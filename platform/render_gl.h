#pragma once
// The OpenGL 3.3 core renderer: the 3D view under the main camera (sky or solid background,
// meshes lit by the screen's ambient light and first directional light, ground grids, fog), the
// engine's overlay over it (multisampled with it where the driver offers it and the screen's
// RenderSettings::multisampling is on), then the widgets of
// every canvas as the engine's layout places them (rounded, bordered, tinted, filled images and
// sprites; DejaVu Sans labels aligned, wrapped and cut inside their rectangles; fields with their
// caret), then the onGui labels (in their colour, white unless given, 14 px, from their top left). Snapshots of one hierarchy
// (Renderer::renderSnapshot) are drawn by the same 3D view code into a target of their own.
// Headless it draws on EGL surfaceless (Mesa llvmpipe on a machine without a GPU); windowed it
// draws into an SDL2 window. Both draw into an offscreen framebuffer of the same size with the
// same code, so a frame has the same pixels windowed and headless; readScreen() reads that
// framebuffer back.
//
// Pacing: the window asks for vsync and, over its first frames, measures whether presenting
// waits for the display (median time between presents at least 3/4 of the refresh period).
// When it does not (no vsync, or a swap that returns at once as on Xvfb/llvmpipe), vsync is
// switched off and the frame loop paces frames itself at 60 Hz.
//
// Threads: a renderer, and a window, are used on the one thread that created them (the frame-loop
// thread); each makes its GL context current there before drawing.
// Failure: the factories fail with a one-line reason; nothing is thrown.
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/render.h"

namespace platform::render_gl {

// How frames are drawn, headless or windowed alike.
struct RenderOptions {
    // Samples per pixel of the 3D view (multisampling), at most what the driver offers; 1 is
    // none. On llvmpipe 4 costs about 1.5 ms a 576 x 1024 frame (bench/render_bench).
    int samples = 4;
};

// A renderer drawing offscreen (EGL surfaceless + a framebuffer object), width × height pixels.
// Lifetime: the live headless renderers share one EGL display; the last one destroyed terminates
// it, and the driver's threads end with it.
base::Result<std::unique_ptr<engine::Renderer>> createHeadlessRenderer(int width, int height,
                                                                       const RenderOptions& options = {});

// An SDL2 window with a GL 3.3 core context. Ownership: the caller owns the window; the renderer
// taken from it shares the GL context, so either may be destroyed first.
class Window {
public:
    virtual ~Window() = default;
    // The renderer that draws into this window (each render() ends by presenting the frame).
    // Only the first call returns one; later calls return nullptr.
    virtual std::unique_ptr<engine::Renderer> takeRenderer() = 0;
    // Between frames: feeds the window's mouse, wheel, keyboard and typed text to the engine's
    // event system (widgets first, then the 3D side and Input; see platform/engine/
    // event_system.h). Returns false once the window has been closed.
    virtual bool pumpEvents(engine::Engine& engine) = 0;
    // What the frame loop waits on between frames (Engine::setFrameWaiter): SDL's event wait,
    // ended early by input or by a completion handed to the loop. Lives as long as the window.
    virtual engine::FrameWaiter& frameWaiter() = 0;
};

// Fails when there is no display or no GL 3.3 core context.
base::Result<std::unique_ptr<Window>> createWindow(int width, int height, const std::string& title,
                                                   const RenderOptions& options = {});

// What the app draws with: a window unless headless; without a display, headless with a warning;
// when GL cannot start at all, a NullRenderer with a warning. `window` is null unless windowed.
struct Screen {
    std::unique_ptr<Window> window;
    std::unique_ptr<engine::Renderer> renderer;
};
Screen openScreen(bool headless, int width, int height, engine::Log& log, const RenderOptions& options = {});

}  // namespace platform::render_gl
