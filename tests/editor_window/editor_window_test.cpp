// The editor in the SDL window with the mouse and the keyboard (SDL events on SDL's offscreen
// driver): the session of tests/app/editor_session.txt, every drag, tap, key and typed text of the
// script as SDL events, must come out as it does under the script runner; and a person's own
// session, the way one builds: scroll the template panel, place, select, move, rotate and scale
// with the handles, undo, type a name, delete the selection and from the inventory, fold the
// inventory, look around. With PLOVIK_SHOT_DIR set, the person's session leaves a screenshot of
// each step there.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/automation_script.h"
#include "editor/components/object_in_scene_inventory.h"
#include "platform/engine.h"
#include "platform/render_gl.h"
#include "platform/runtime_editor.h"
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
        case Key::Backspace: return SDL_SCANCODE_BACKSPACE;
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
        if (k == Key::Delete) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.keysym.scancode = SDL_SCANCODE_DELETE;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            return;
        }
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
            handDrag(from, to, button, std::max(1, static_cast<int>(std::lround(seconds * 60))));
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

    // Mouse actions of a person, in screenshot pixels (from the top left), a frame each step.
    void click(Vec2 at) {
        mouse(SDL_MOUSEMOTION, at);
        frame();
        mouse(SDL_MOUSEBUTTONDOWN, at);
        frame();
        mouse(SDL_MOUSEBUTTONUP, at);
        frame();
        frame();
    }
    void handDrag(Vec2 from, Vec2 to, Uint8 button = SDL_BUTTON_LEFT, int steps = 20) {
        mouse(SDL_MOUSEMOTION, from);
        frame();
        mouse(SDL_MOUSEBUTTONDOWN, from, button);
        frame();
        for (int i = 1; i <= steps; ++i) {
            mouse(SDL_MOUSEMOTION, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            frame();
        }
        mouse(SDL_MOUSEBUTTONUP, to, button);
        frame();
        frame();
    }
    void wheel(Vec2 at, int notches) {
        mouse(SDL_MOUSEMOTION, at);
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        frame();
    }
    void tapKey(Key k, std::initializer_list<Key> held = {}) {
        for (Key h : held) key(h, true);
        key(k, true);
        frame();
        key(k, false);
        for (Key h : held) key(h, false);
        frame();
    }
    void typeText(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::copy(text, text + std::strlen(text) + 1, e.text.text);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        frame();
    }
    // Where a widget or object shows (as a script names it), in engine pixels.
    Vec2 at(const std::string& spec) { return point(spec); }
    void shot(const std::string& name) {
        const char* dir = std::getenv("PLOVIK_SHOT_DIR");
        if (!dir) return;
        auto png = encodePng(engine->readScreen());
        ASSERT_TRUE(png);
        ASSERT_TRUE(files::writeFileAtomic(std::filesystem::path(dir) / (name + ".png"), *png));
    }
    Scene& scene() { return *engine->activeScene(); }
    GameObject* root(const std::string& name) {
        for (GameObject* g : scene().rootObjects())
            if (g->name() == name) return g;
        return nullptr;
    }
    platform::runtime_editor::EditorService& kit() { return *platform::runtime_editor::EditorService::resolve(scene()); }
    platform::runtime_editor::TransformHandles& handles() {
        return *scene().findObjectOfType<platform::runtime_editor::TransformHandles>();
    }
    // A drag of a handle part by an amount, with the mouse from where the part shows.
    void dragHandle(platform::runtime_editor::HandlePart part, float amount, bool snap) {
        frame();
        const auto from = handles().grabPoint(part), to = handles().dragPointFor(part, amount);
        ASSERT_TRUE(from && to) << platform::runtime_editor::handlePartName(part);
        if (snap) key(Key::LeftControl, true);
        handDrag(*from, *to);
        if (snap) key(Key::LeftControl, false);
        frame();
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

TEST_F(EditorWindowSession, APersonBuildsWithTheMouseAndKeys) {
    using platform::runtime_editor::HandleMode;
    using platform::runtime_editor::HandlePart;
    ASSERT_TRUE(engine->loadScreen("Editor"));
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(scene().name(), "Editor");
    shot("01-start");

    // The template panel: a sideways drag over the pictures scrolls it, the wheel brings it back.
    auto& panel = *scene().find("TemplatesScroll")->getComponent<ScrollRect>();
    // Two drags: the panel holds more pictures than two screen widths.
    handDrag(point("560,950"), point("10,955"));
    handDrag(point("560,950"), point("10,955"));
    EXPECT_GT(panel.normalizedPosition.x, 0.9f) << "scrolled to its end";
    EXPECT_EQ(root("House"), nullptr) << "a sideways drag places nothing";
    shot("02-panel-scrolled");
    wheel(point("300,950"), 20);
    EXPECT_EQ(panel.normalizedPosition.x, 0.0f);

    // Place a house in the middle, a fence in front of it; add a cube.
    handDrag(at("HouseTemplate"), point("288,512"));
    ASSERT_NE(root("House"), nullptr);
    handDrag(at("FenceTemplate"), point("230,640"));
    ASSERT_NE(root("Fence"), nullptr);
    click(at("CubeButton"));
    ASSERT_NE(root("Cube"), nullptr);
    GameObject& house = *root("House");
    EXPECT_EQ(house.transform().position().y, 0.0f) << "on the ground";

    // Select the house by clicking it: the move handles show on it.
    click(at("House") + Vec2(0, -30));
    ASSERT_EQ(kit().activeObject(), &house);
    EXPECT_EQ(handles().mode(), HandleMode::Move);
    shot("03-move");
    const Vec3 placed = house.transform().position();
    dragHandle(HandlePart::MoveX, 2, true);
    EXPECT_EQ(house.transform().position(), placed + Vec3(2, 0, 0));

    // Rotate from the toolbar, scale with the R key.
    click(at("RotateButton"));
    EXPECT_EQ(handles().mode(), HandleMode::Rotate);
    shot("04-rotate");
    dragHandle(HandlePart::RotateY, 45, true);
    EXPECT_NEAR(house.transform().eulerAngles().y, 45, 1e-3f);
    tapKey(Key::R);
    EXPECT_EQ(handles().mode(), HandleMode::Scale);
    shot("05-scale");
    dragHandle(HandlePart::ScaleUniform, 1.5f, true);
    EXPECT_EQ(house.transform().localScale(), Vec3(1.5f));
    // Undo takes the scale back, from the toolbar.
    click(at("UndoButton"));
    EXPECT_EQ(house.transform().localScale(), Vec3(1));
    EXPECT_NEAR(house.transform().eulerAngles().y, 45, 1e-3f) << "one step at a time";

    // Typing a name: the letters are the field's, not shortcuts, and Backspace edits the name.
    click(at("SceneName"));
    typeText("we");
    tapKey(Key::Backspace);
    typeText("rer");
    EXPECT_EQ(handles().mode(), HandleMode::Scale) << "W, E and R typed, no mode changed";
    EXPECT_EQ(root("House"), &house) << "Backspace in the field deleted no object";
    tapKey(Key::Return);
    EXPECT_EQ(scene().find("SceneName")->getComponent<InputField>()->text(), "wrer");
    shot("06-named");

    // Delete the selection with the key, and bring it back.
    tapKey(Key::Delete);
    EXPECT_EQ(root("House"), nullptr);
    tapKey(Key::Z, {Key::LeftControl});
    ASSERT_NE(root("House"), nullptr);
    EXPECT_NEAR(root("House")->transform().eulerAngles().y, 45, 1e-3f);

    // The inventory: unfold it, delete the cube from its row, fold it again.
    click(at("ObjectsHeader"));
    ASSERT_TRUE(scene().find("ObjectsList"));
    shot("07-inventory");
    ASSERT_NE(scene().find("InSceneObjectRow"), nullptr);
    click(at("InSceneObjectRow"));
    EXPECT_EQ(root("Cube"), nullptr);
    EXPECT_EQ(scene().find("InSceneObjectRow"), nullptr);
    click(at("ObjectsHeader"));
    EXPECT_EQ(scene().find("ObjectsList"), nullptr) << "folded away";

    // Look around: orbit with the right button, zoom with the wheel over the view.
    const float yaw = kit().sceneView()->yaw(), distance = kit().sceneView()->distance();
    handDrag(point("400,400"), point("250,380"), SDL_BUTTON_RIGHT);
    wheel(point("288,450"), 3);
    EXPECT_NE(kit().sceneView()->yaw(), yaw);
    EXPECT_LT(kit().sceneView()->distance(), distance);
    shot("08-orbit");
}
