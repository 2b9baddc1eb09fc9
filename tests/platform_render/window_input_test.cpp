// The window's mouse routing, driven by SDL events on SDL's offscreen video driver: a press on a
// widget belongs to the widget and never reaches the 3D side; rows map to pixel centres.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "platform/engine/frame_waiter.h"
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

// A window of SDL's offscreen driver showing one screen, built by the test; skipped where SDL
// cannot open one.
class WindowFixture : public ::testing::Test {
protected:
    void open(int width, int height, std::function<void(Scene&)> build) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto window = platform::render_gl::createWindow(width, height, "test");
        if (!window) GTEST_SKIP() << "no offscreen SDL window: " << window.error().message;
        window_ = std::move(window).value();
        screens_.add("s", std::move(build));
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
    void frame() {
        ASSERT_TRUE(window_->pumpEvents(*engine_));
        engine_->step();
    }
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // A left button event at window pixel (x, y), rows counted from the top as SDL does.
    static void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }

    Log log_{false};
    ScreenRegistry screens_;
    testsupport::TempDir dir_{"window"};
    std::unique_ptr<platform::render_gl::Window> window_;
    std::unique_ptr<Engine> engine_;
};

constexpr int kW = 64;
constexpr int kH = 64;

class WindowInputTest : public WindowFixture {
protected:
    void SetUp() override {
        open(kW, kH, [this](Scene& s) {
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
    }
    void click(int x, int y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        frame();
        mouse(SDL_MOUSEBUTTONUP, x, y);
        frame();
        frame();
    }
    bool cubeSelected() { return engine_->activeScene()->find("Cube")->getComponent<Selectable>()->isSelected(); }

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

// The frame loop sleeps on the window between idle frames: input and a completion end the sleep
// at once, and the input that ended it still reaches the screen.
TEST_F(WindowInputTest, AnIdleWaitEndsForInputOrAWakeAndLosesNoEvent) {
    using Steady = std::chrono::steady_clock;
    engine::FrameWaiter& waiter = window_->frameWaiter();
    const auto far = [] { return Steady::now() + std::chrono::seconds(30); };
    mouse(SDL_MOUSEBUTTONDOWN, kW / 2, kH / 2 - 4);  // on the button
    auto t0 = Steady::now();
    waiter.waitUntil(far());
    EXPECT_LT(Steady::now() - t0, std::chrono::seconds(10)) << "a pending press ends the wait";
    frame();
    mouse(SDL_MOUSEBUTTONUP, kW / 2, kH / 2 - 4);
    frame();
    frame();
    EXPECT_EQ(clicks_, 1) << "the press that ended the wait was handled";

    engine_->setFrameWaiter(&waiter);  // from now on posts wake the window
    std::thread poster([&] { engine_->mainThread().post([] {}); });
    poster.join();
    t0 = Steady::now();
    waiter.waitUntil(far());
    EXPECT_LT(Steady::now() - t0, std::chrono::seconds(10)) << "a completion handed over ends the wait";
    frame();
    EXPECT_EQ(clicks_, 1) << "the wake-up is no input";
    engine_->setFrameWaiter(nullptr);
}

}  // namespace

namespace {

// A 200 × 200 window with a text field at the top and a scrolling list below it.
class WindowTypingTest : public WindowFixture {
protected:
    void SetUp() override {
        open(200, 200, [this](Scene& s) {
            testsupport::addMainCamera(s);
            GameObject& c = s.createObject("Canvas");
            c.addComponent<Canvas>();
            InputField& field = ui::inputField(c, "Field", "Name");
            ui::rectOf(field).place({0.5f, 1}, {180, 56}, {0, -40});  // y 104..160 from the bottom
            field.onEndEdit.addListener([this](const std::string& t) { ended_.push_back(t); });
            ScrollRect& list = ui::scrollView(c, "List", ui::ScrollAxis::Vertical, 0);
            ui::rectOf(list).place({0.5f, 0}, {180, 100}, {0, 0});  // y 0..100
            for (int i = 0; i < 6; ++i) ui::rectOf(ui::button(*list.content, "Row" + std::to_string(i), "Row")).sizeDelta = {0, 44};
        });
    }
    static void key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }
    static void text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        push(e);
    }
    InputField& field() { return *engine_->activeScene()->find("Field")->getComponent<InputField>(); }

    std::vector<std::string> ended_;
};

}  // namespace

TEST_F(WindowTypingTest, TypingGoesIntoTheClickedFieldAndNotToShortcuts) {
    mouse(SDL_MOUSEBUTTONDOWN, 100, 40);  // window rows count from the top: the field
    mouse(SDL_MOUSEBUTTONUP, 100, 40);
    frame();
    ASSERT_TRUE(field().isFocused());
    key(SDL_SCANCODE_T, true);
    text("t");
    key(SDL_SCANCODE_T, false);
    text("own\xC3\xA9");
    frame();
    EXPECT_EQ(field().text(), "town\xC3\xA9");
    EXPECT_FALSE(engine_->input().getKeyDown(Key::T)) << "a letter typed into a field is no shortcut";
    key(SDL_SCANCODE_BACKSPACE, true);
    key(SDL_SCANCODE_BACKSPACE, false);
    frame();
    EXPECT_EQ(field().text(), "town");
    key(SDL_SCANCODE_RETURN, true);
    key(SDL_SCANCODE_RETURN, false);
    frame();
    EXPECT_FALSE(field().isFocused());
    EXPECT_EQ(ended_, std::vector<std::string>{"town"});
    key(SDL_SCANCODE_T, true);
    frame();
    EXPECT_TRUE(engine_->input().getKey(Key::T)) << "without a focused field keys are Input's again";
    key(SDL_SCANCODE_T, false);
    frame();
}

// Ctrl+V pastes the clipboard into the focused field, one line of it, and is no shortcut.
TEST_F(WindowTypingTest, CtrlVPastesTheClipboardIntoTheFocusedField) {
    if (SDL_SetClipboardText("Hill\ntop") != 0) GTEST_SKIP() << "no clipboard here: " << SDL_GetError();
    char* back = SDL_GetClipboardText();
    const bool kept = back && std::string(back) == "Hill\ntop";
    SDL_free(back);
    if (!kept) GTEST_SKIP() << "this video driver keeps no clipboard";
    mouse(SDL_MOUSEBUTTONDOWN, 100, 40);
    mouse(SDL_MOUSEBUTTONUP, 100, 40);
    frame();
    ASSERT_TRUE(field().isFocused());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_V;
    e.key.keysym.mod = KMOD_LCTRL;
    push(e);
    frame();
    EXPECT_EQ(field().text(), "Hilltop");
    EXPECT_FALSE(engine_->input().getKeyDown(Key::V));
}

TEST_F(WindowTypingTest, TheWheelScrollsTheListUnderThePointer) {
    auto& list = *engine_->activeScene()->find("List")->getComponent<ScrollRect>();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 140;
    push(motion);
    frame();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;  // towards the user
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(wheel);
    frame();
    EXPECT_LT(list.normalizedPosition.y, 1.0f);
}
