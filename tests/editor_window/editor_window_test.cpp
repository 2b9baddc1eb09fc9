// The editor session of tests/app/editor_session.txt once more, in the SDL window with the mouse
// and the keyboard: every drag, tap, key and typed text of the script becomes SDL events (on SDL's
// offscreen driver), and the scene must come out as it does under the script runner.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/automation_script.h"
#include "platform/engine.h"
#include "platform/render_gl.h"
#include "tests/app/editor_session_checks.h"
#include "tests/support/editor_app.h"
#include "tests/support/temp_dir.h"

using namespace engine;

// SDL and Mesa keep a few allocations until the process ends, in libraries they have already
// unloaded, so the leak report cannot name (or suppress) them. This program holds only window
// tests; every other test program keeps leak detection.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kW = 576;
constexpr int kH = 1024;

SDL_Scancode scancodeOf(Key k) {
    if (k >= Key::A && k <= Key::Z)
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (static_cast<int>(k) - static_cast<int>(Key::A)));
    switch (k) {
        case Key::LeftControl: return SDL_SCANCODE_LCTRL;
        case Key::LeftShift: return SDL_SCANCODE_LSHIFT;
        case Key::LeftAlt: return SDL_SCANCODE_LALT;
        case Key::Return: return SDL_SCANCODE_RETURN;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

Uint8 sdlButton(const std::string& word) {
    if (word == "right") return SDL_BUTTON_RIGHT;
    if (word == "middle") return SDL_BUTTON_MIDDLE;
    return SDL_BUTTON_LEFT;
}

class EditorWindowSession : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto made = platform::render_gl::createWindow(kW, kH, "test");
        if (!made) GTEST_SKIP() << "no offscreen SDL window: " << made.error().message;
        window = std::move(made).value();
        EngineConfig cfg;
        cfg.dataDir = dir.path();
        app.registerScreens(screens);
        engine = std::make_unique<Engine>(log, screens, cfg, std::make_unique<ManualClock>(), window->takeRenderer());
        app.wire(*engine, cfg.dataDir);
        engine->loadScreenNow("Start");
    }
    void TearDown() override {
        engine.reset();
        window.reset();
    }

    void frame() {
        ASSERT_TRUE(window->pumpEvents(*engine));
        engine->step();
    }
    // A mouse event at an engine screen point, in the window's pixels (rows from the top).
    static void mouse(Uint32 type, Vec2 at, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        const int x = static_cast<int>(std::floor(at.x));
        const int y = kH - 1 - static_cast<int>(std::floor(at.y));
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void key(Key k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = scancodeOf(k);
        ASSERT_NE(e.key.keysym.scancode, SDL_SCANCODE_UNKNOWN);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    Vec2 point(const std::string& spec) {
        auto p = app::scriptPoint(spec, *engine);
        EXPECT_TRUE(p) << spec << ": " << (p ? "" : p.error().message);
        return p ? *p : Vec2(0);
    }

    // Carries out one step of the script with the window's mouse and keyboard.
    void play(const app::ScriptStep& step) {
        SCOPED_TRACE("script line " + std::to_string(step.line) + ": " + step.verb);
        const auto& a = step.args;
        if (step.verb == "screen") {
            ASSERT_TRUE(engine->loadScreen(a[0]));
            for (int i = 0; i < 10 && engine->activeScene()->name() != a[0]; ++i) frame();
            frame();
        } else if (step.verb == "drag") {
            const Vec2 from = point(a[0]), to = point(a[1]);
            const double seconds = a.size() >= 3 ? std::stod(a[2]) : 0.5;
            const Uint8 button = a.size() == 4 ? sdlButton(a[3]) : SDL_BUTTON_LEFT;
            const int steps = std::max(1, static_cast<int>(std::lround(seconds * 60)));
            mouse(SDL_MOUSEMOTION, from);
            mouse(SDL_MOUSEBUTTONDOWN, from, button);
            frame();
            for (int i = 1; i <= steps; ++i) {
                mouse(SDL_MOUSEMOTION, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
                frame();
            }
            mouse(SDL_MOUSEBUTTONUP, to, button);
            frame();
            frame();
        } else if (step.verb == "key") {
            const auto keys = app::scriptKeys(a[0]);
            ASSERT_TRUE(keys);
            const bool once = a.size() == 1;
            for (Key k : *keys) key(k, once || a[1] == "down");
            frame();
            if (once) {
                for (Key k : *keys) key(k, false);
                frame();
            }
        } else if (step.verb == "tap") {
            const Vec2 at = point(a[0]);
            mouse(SDL_MOUSEMOTION, at);
            mouse(SDL_MOUSEBUTTONDOWN, at);
            frame();
            mouse(SDL_MOUSEBUTTONUP, at);
            frame();
            frame();
        } else if (step.verb == "type") {
            // A click into the field, the text as typed, then Return submits it.
            const Vec2 at = point(a[0]);
            mouse(SDL_MOUSEMOTION, at);
            mouse(SDL_MOUSEBUTTONDOWN, at);
            mouse(SDL_MOUSEBUTTONUP, at);
            frame();
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            ASSERT_LT(a[1].size(), sizeof text.text.text);
            std::copy(a[1].begin(), a[1].end(), text.text.text);
            ASSERT_EQ(SDL_PushEvent(&text), 1) << SDL_GetError();
            key(Key::Return, true);
            frame();
            key(Key::Return, false);
            frame();
            auto* field = engine->activeScene()->find(a[0])->getComponent<InputField>();
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text(), a[1]);
            EXPECT_FALSE(field->isFocused()) << "Return ends the edit";
        } else if (step.verb == "expect-log") {
            for (int i = 0; i < 600 && !capture.contains(a[0]); ++i) frame();
            EXPECT_TRUE(capture.contains(a[0])) << a[0];
        } else {
            FAIL() << "the window session does not play '" << step.verb << "'";
        }
    }

    Log log{false};
    LogCapture capture{log};
    ScreenRegistry screens;
    testsupport::TempDir dir{"editor-window"};
    std::unique_ptr<platform::render_gl::Window> window;
    testsupport::EditorApp app;
    std::unique_ptr<Engine> engine;
};

TEST_F(EditorWindowSession, TheSessionWorksWithTheMouseAndKeysInTheWindow) {
    const auto parts = editor_session::sections(PLOVIK_EDITOR_SESSION);
    ASSERT_EQ(parts.size(), editor_session::sectionNames().size());
    editor_session::Checks checks;
    for (const auto& [name, text] : parts) {
        SCOPED_TRACE(name);
        auto script = app::AutomationScript::parse(text);
        ASSERT_TRUE(script) << script.error().message;
        for (const auto& step : script->steps()) {
            play(step);
            if (HasFatalFailure()) return;
        }
        checks.after(name, *engine->activeScene(), dir.path());
        if (HasFatalFailure()) return;
    }
}

}  // namespace
