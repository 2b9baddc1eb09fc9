#pragma once
// The OpenGL 3.3 core renderer: 3D meshes under the main camera with one directional light, then
// the widgets of every canvas, then the onGui labels. Images show their sprite's picture tinted by
// their colour (a solid colour without a sprite), filled from the left by fillAmount; Text is
// DejaVu Sans centred in its rectangle; onGui labels are white, 14 px, from their top left. Headless it draws on EGL surfaceless (Mesa
// llvmpipe on a machine without a GPU); windowed it draws into an SDL2 window. Both draw into an
// offscreen framebuffer of the same size with the same code, so a frame has the same pixels
// windowed and headless; readScreen() reads that framebuffer back.
//
// Threads: a renderer, and a window, are used on the one thread that created them (the frame-loop
// thread); each makes its GL context current there before drawing.
// Failure: the factories fail with a one-line reason; nothing is thrown.
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/render.h"

namespace platform::render_gl {

// A renderer drawing offscreen (EGL surfaceless + a framebuffer object), width × height pixels.
base::Result<std::unique_ptr<engine::Renderer>> createHeadlessRenderer(int width, int height);

// An SDL2 window with a GL 3.3 core context. Ownership: the caller owns the window; the renderer
// taken from it shares the GL context, so either may be destroyed first.
class Window {
public:
    virtual ~Window() = default;
    // The renderer that draws into this window (each render() ends by presenting the frame).
    // Only the first call returns one; later calls return nullptr.
    virtual std::unique_ptr<engine::Renderer> takeRenderer() = 0;
    // Between frames: feeds the window's keyboard, mouse and wheel into engine's Input. A mouse
    // press over an interactable Button clicks it on release over the same button; a press over a
    // widget with a component that takes drags (onBeginDrag / onEndDrag) belongs to that widget
    // (PointerRouter::pressOn); other presses go to a PointerRouter (3D objects). Returns false
    // once the window has been closed. Always pass the same engine.
    virtual bool pumpEvents(engine::Engine& engine) = 0;
};

// Where a widget is drawn on a screen of screenSize pixels: x, y of its bottom left corner (origin
// at the screen's bottom left), width, height. Nothing when it is not drawn (switched off, or not
// under a canvas). Frame-loop thread only.
std::optional<engine::Vec4> widgetRect(const engine::Scene& scene, engine::Vec2 screenSize,
                                       const engine::GameObject& widget);

// Fails when there is no display or no GL 3.3 core context.
base::Result<std::unique_ptr<Window>> createWindow(int width, int height, const std::string& title);

// What the app draws with: a window unless headless; without a display, headless with a warning;
// when GL cannot start at all, a NullRenderer with a warning. `window` is null unless windowed.
struct Screen {
    std::unique_ptr<Window> window;
    std::unique_ptr<engine::Renderer> renderer;
};
Screen openScreen(bool headless, int width, int height, engine::Log& log);

}  // namespace platform::render_gl
