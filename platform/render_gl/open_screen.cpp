/*
 * Picks the best output that starts: a window, then a headless renderer, then one that draws
 * nothing. Each failure is logged and falls through to the next, so the caller gets a renderer in
 * every case, while the window stays null unless it opened.
 */
#include "platform/render_gl.h"

namespace platform::render_gl {

Screen openScreen(bool headless, int width, int height, engine::Log& log, const RenderOptions& options) {
    Screen screen;
    if (!headless) {
        auto window = createWindow(width, height, "plovik", options);
        if (window) {
            screen.window = std::move(window).value();
            screen.renderer = screen.window->takeRenderer();
            return screen;
        }
        log.warning("cannot open the window (" + window.error().message + "); running headless");
    }
    auto renderer = createHeadlessRenderer(width, height, options);
    if (renderer) {
        screen.renderer = std::move(renderer).value();
    } else {
        log.warning("cannot start the headless renderer (" + renderer.error().message + "); drawing nothing");
        screen.renderer = std::make_unique<engine::NullRenderer>(width, height);
    }
    return screen;
}

}  // namespace platform::render_gl
