// The window's mouse routing, driven by SDL events on SDL's offscreen video driver: a press on a
// widget belongs to the widget and never reaches the 3D side; rows map to pixel centres.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/engine/primitives.h"
#include "platform/render_gl.h"
#include "platform/touch.h"
#include "tests/support/main_camera.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using namespace platform::touch;

// SDL and Mesa keep a few allocations until the process ends, in libraries they have already
// unloaded, so the leak report cannot name (or suppress) them. This program holds only the window
// tests; every other test program keeps leak detection.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kW = 64;
constexpr int kH = 64;

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto window = platform::render_gl::createWindow(kW, kH, "test");
        if (!window) GTEST_SKIP() << "no offscreen SDL window: " << window.error().message;
        window_ = std::move(window).value();
        screens_.add("s", [this](Scene& s) {
            testsupport::addMainCamera(s, Vec3(0, 0, -2));
            s.createObject("TouchInput").addComponent<TouchInput>();
            s.createObject("Tap To Select").addComponent<SelectByFinger>();
            GameObject& cube = createPrimitive(s, PrimitiveType::Cube);  // fills the middle of the view
            cube.addComponent<Selectable>();
            GameObject& canvas = s.createObject("Canvas");
            canvas.addComponent<Canvas>();
            // A button over the top half, the cube's upper part behind it.
            GameObject& top = s.createObject("Top", &canvas);
            auto& rt = top.addComponent<RectTransform>();
            rt.anchorMin = Vec2(0, 0.5f);
            rt.anchorMax = Vec2(1, 1);
            rt.sizeDelta = Vec2(0, 0);
            top.addComponent<UiImage>();
            top.addComponent<Button>().onClick.addListener([this] { ++clicks_; });
        });
        EngineConfig cfg;
        cfg.dataDir = dir_.path();
        engine_ = std::make_unique<Engine>(log_, screens_, cfg, std::make_unique<ManualClock>(), window_->takeRenderer());
        engine_->loadScreenNow("s");
        engine_->step();
    }
    void TearDown() override {
        engine_.reset();
        window_.reset();
    }
    // One mouse button event at window pixel (x, y), rows counted from the top as SDL does.
    static void push(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void frame() {
        ASSERT_TRUE(window_->pumpEvents(*engine_));
        engine_->step();
    }
    void click(int x, int y) {
        push(SDL_MOUSEBUTTONDOWN, x, y);
        frame();
        push(SDL_MOUSEBUTTONUP, x, y);
        frame();
        frame();
    }
    bool cubeSelected() { return engine_->activeScene()->find("Cube")->getComponent<Selectable>()->isSelected(); }

    Log log_{false};
    ScreenRegistry screens_;
    testsupport::TempDir dir_{"window"};
    std::unique_ptr<platform::render_gl::Window> window_;
    std::unique_ptr<Engine> engine_;
    int clicks_ = 0;
};

TEST_F(WindowInputTest, AClickOnAWidgetIsNoTapOnTheObjectBehindIt) {
    click(kW / 2, kH / 2 - 4);  // on the button, over the cube
    EXPECT_EQ(clicks_, 1);
    EXPECT_FALSE(cubeSelected());
    click(kW / 2, kH / 2 + 4);  // below the button: the cube itself
    EXPECT_EQ(clicks_, 1);
    EXPECT_TRUE(cubeSelected());
}

TEST_F(WindowInputTest, TheTopPixelRowIsOnTheScreen) {
    click(kW / 2, 0);  // the button reaches the top edge
    EXPECT_EQ(clicks_, 1);
}

}  // namespace
