#include "platform/render_gl.h"

namespace platform::render_gl {

Screen openScreen(bool headless, int width, int height, engine::Log& log, const RenderOptions& options) {
    Screen screen;
    std::string error;
    if (!headless) {
        screen.window = createWindow(width, height, "plovik", error, options);
        if (screen.window) {
            screen.renderer = screen.window->takeRenderer();
            return screen;
        }
        log.warning("cannot open the window (" + error + "); running headless");
    }
    screen.renderer = createHeadlessRenderer(width, height, options, error);
    if (!screen.renderer) {
        log.warning("cannot start the headless renderer (" + error + "); drawing nothing");
        screen.renderer = std::make_unique<engine::NullRenderer>(width, height);
    }
    return screen;
}

}  // namespace platform::render_gl
