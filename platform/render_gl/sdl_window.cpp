// The window: SDL2 with an OpenGL 3.3 core context. The drawer renders offscreen exactly as the
// headless renderer does, then the frame is copied to the window's back buffer and presented.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/event_system.h"
#include "platform/engine/scene.h"
#include "platform/render_gl.h"
#include "platform/render_gl/gl_drawer.h"

namespace platform::render_gl {

namespace {

// The SDL window and its GL context; shared by the Window and its renderer, freed by the last.
struct SdlContext {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<GlDrawer> drawer;
    // Game controllers plugged in while the window is open (SDL's game controller API).
    std::vector<SDL_GameController*> pads;
    ~SdlContext() {
        for (SDL_GameController* p : pads) SDL_GameControllerClose(p);
        if (gl) {
            SDL_GL_MakeCurrent(window, gl);
            drawer.reset();
            SDL_GL_DeleteContext(gl);
        }
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();  // SDL is used for this window only
    }
    void makeCurrent() { SDL_GL_MakeCurrent(window, gl); }
    // Whether presenting waits for the display's refresh; decided by VsyncProbe.
    bool vsync = false;
};

// Measures, over the first presents that follow one another closely, whether a present waits for
// the display's refresh; switches vsync off when it does not.
class VsyncProbe {
public:
    static constexpr size_t kSamples = 15;
    explicit VsyncProbe(SdlContext& c) : c_(c) {
        int hz = 0;
        SDL_DisplayMode mode;
        if (SDL_GetWindowDisplayMode(c.window, &mode) == 0) hz = mode.refresh_rate;
        period_ = 1.0 / (hz > 0 ? hz : 60);
        probing_ = c.vsync;
    }
    // frame: the engine's frame count. Only presents of consecutive frames count: the frame loop
    // does not sleep between them while the probe runs (the renderer says it paces frames).
    void presented(uint64_t frame) {
        if (!probing_) return;
        const auto now = std::chrono::steady_clock::now();
        if (last_ && frame == lastFrame_ + 1) gaps_.push_back(std::chrono::duration<double>(now - *last_).count());
        last_ = now;
        lastFrame_ = frame;
        if (gaps_.size() < kSamples) return;
        std::nth_element(gaps_.begin(), gaps_.begin() + kSamples / 2, gaps_.end());
        probing_ = false;
        if (gaps_[kSamples / 2] < 0.75 * period_) {
            SDL_GL_SetSwapInterval(0);
            c_.vsync = false;
        }
    }

private:
    SdlContext& c_;
    double period_ = 1.0 / 60;
    bool probing_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_;
    uint64_t lastFrame_ = 0;
    std::vector<double> gaps_;
};

class WindowRenderer final : public engine::Renderer {
public:
    explicit WindowRenderer(std::shared_ptr<SdlContext> c) : c_(std::move(c)), probe_(*c_) {}
    int width() const override { return c_->drawer->width(); }
    int height() const override { return c_->drawer->height(); }
    void render(engine::Scene& scene, const engine::Gui& gui) override {
        c_->makeCurrent();
        c_->drawer->draw(scene, gui);
        c_->drawer->blitToDefaultFramebuffer();
        SDL_GL_SwapWindow(c_->window);
        probe_.presented(scene.engine().time().frameCount());
    }
    bool pacesFrames() const override { return c_->vsync; }
    engine::Image readScreen() override {
        c_->makeCurrent();
        return c_->drawer->read();
    }
    engine::Result<engine::Image> renderSnapshot(const engine::GameObject& root,
                                                 const engine::SnapshotView& view) override {
        c_->makeCurrent();
        return c_->drawer->snapshot(root, view);
    }
    void finish() override {
        c_->makeCurrent();
        c_->drawer->finish();
    }

private:
    std::shared_ptr<SdlContext> c_;
    VsyncProbe probe_;
};

engine::Key keyFor(SDL_Scancode s) {
    using engine::Key;
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha1) + (s - SDL_SCANCODE_1));
    switch (s) {
        case SDL_SCANCODE_0: return Key::Alpha0;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_RETURN: return Key::Return;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT: return Key::RightShift;
        case SDL_SCANCODE_LCTRL: return Key::LeftControl;
        case SDL_SCANCODE_RCTRL: return Key::RightControl;
        case SDL_SCANCODE_LALT: return Key::LeftAlt;
        case SDL_SCANCODE_RALT: return Key::RightAlt;
        case SDL_SCANCODE_LEFT: return Key::LeftArrow;
        case SDL_SCANCODE_RIGHT: return Key::RightArrow;
        case SDL_SCANCODE_UP: return Key::UpArrow;
        case SDL_SCANCODE_DOWN: return Key::DownArrow;
        case SDL_SCANCODE_DELETE: return Key::Delete;
        case SDL_SCANCODE_HOME: return Key::Home;
        case SDL_SCANCODE_END: return Key::End;
        default: return Key::None;
    }
}

// 0 left, 1 right, 2 middle; -1 for other buttons.
int buttonFor(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

class SdlWindow final : public Window, public engine::FrameWaiter {
public:
    explicit SdlWindow(std::shared_ptr<SdlContext> c) : c_(std::move(c)), wakeType_(SDL_RegisterEvents(1)) {}

    engine::FrameWaiter& frameWaiter() override { return *this; }

    void waitUntil(std::chrono::steady_clock::time_point deadline) override {
        using std::chrono::steady_clock;
        while (!held_) {
            const auto now = steady_clock::now();
            if (now >= deadline) return;
            if (!sdlWaits_) {
                pollUntil(deadline);
                return;
            }
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            SDL_Event e;
            if (!SDL_WaitEventTimeout(&e, static_cast<int>(std::clamp<long long>(ms, 1, 1000)))) {
                // Some video drivers (offscreen, dummy) do not wait at all: poll them instead of
                // spinning here.
                if (deadline - steady_clock::now() > std::chrono::milliseconds(2) &&
                    steady_clock::now() - now < std::chrono::milliseconds(1))
                    sdlWaits_ = false;
                continue;
            }
            if (isWake(e)) return;
            held_ = e;  // input: handled first by the next pumpEvents
        }
    }

    // Any thread. At most one wake event waits in SDL's queue at a time.
    void wake() override {
        {
            std::lock_guard lock(wakeMutex_);
            woken_ = true;
        }
        wakeCv_.notify_all();
        if (wakeType_ == static_cast<Uint32>(-1) || wakePending_.exchange(true)) return;
        SDL_Event e{};
        e.type = wakeType_;
        if (SDL_PushEvent(&e) != 1) wakePending_ = false;
    }

    std::unique_ptr<engine::Renderer> takeRenderer() override {
        if (taken_) return nullptr;
        taken_ = true;
        return std::make_unique<WindowRenderer>(c_);
    }

    // The desktop's screen saver stands in for the device's screen sleep.
    void applySleepTimeout(int timeout) {
        if (timeout == sleepTimeout_) return;
        sleepTimeout_ = timeout;
        if (timeout == engine::Engine::kNeverSleep) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
    }

    bool pumpEvents(engine::Engine& engine) override {
        engine::EventSystem& events = engine.eventSystem();
        applySleepTimeout(engine.sleepTimeout());
        SDL_Event e;
        bool any = false, exposed = false;
        while (held_ || SDL_PollEvent(&e)) {
            if (held_) {
                e = *held_;
                held_.reset();
            }
            if (isWake(e)) continue;
            any = true;
            switch (e.type) {
                case SDL_QUIT: closed_ = true; break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
                    exposed = true;  // shown, exposed, resized, restored: present the frame again
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    if (e.key.repeat && e.type == SDL_KEYDOWN) {
                        // A held Backspace or Delete keeps deleting in a focused field, a held arrow
                        // keeps moving its caret.
                        if (auto k = keyFor(e.key.keysym.scancode);
                            k == engine::Key::Backspace || k == engine::Key::Delete || k == engine::Key::LeftArrow ||
                            k == engine::Key::RightArrow)
                            events.keyDown(k);
                        break;
                    }
                    const engine::Key k = keyFor(e.key.keysym.scancode);
                    if (k == engine::Key::None) break;
                    if (e.type == SDL_KEYDOWN && k == engine::Key::V && (e.key.keysym.mod & KMOD_CTRL) &&
                        events.focusedField()) {
                        // Ctrl+V pastes the clipboard's text where typing goes (the field keeps one
                        // line of it: it drops line breaks as it drops them from typing).
                        if (char* clip = SDL_GetClipboardText()) {
                            events.textInput(clip);
                            SDL_free(clip);
                        }
                        break;
                    }
                    if (e.type == SDL_KEYDOWN && events.keyDown(k)) break;  // the focused field took it
                    engine.input().setKey(k, e.type == SDL_KEYDOWN);
                    break;
                }
                case SDL_TEXTINPUT: events.textInput(e.text.text); break;
                case SDL_CONTROLLERDEVICEADDED:
                    if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) c_->pads.push_back(pad);
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    for (auto it = c_->pads.begin(); it != c_->pads.end(); ++it) {
                        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) != e.cdevice.which) continue;
                        SDL_GameControllerClose(*it);
                        c_->pads.erase(it);
                        for (auto a : {engine::Input::PadAxis::LeftX, engine::Input::PadAxis::LeftY,
                                       engine::Input::PadAxis::LeftTrigger, engine::Input::PadAxis::RightTrigger})
                            engine.input().setPadAxis(a, 0);
                        break;
                    }
                    break;
                case SDL_CONTROLLERAXISMOTION: {
                    // The triggers are the pedals, the left stick steers (SDL's y grows downwards).
                    const float v = static_cast<float>(e.caxis.value) / 32767.0f;
                    using A = engine::Input::PadAxis;
                    switch (e.caxis.axis) {
                        case SDL_CONTROLLER_AXIS_LEFTX: engine.input().setPadAxis(A::LeftX, v); break;
                        case SDL_CONTROLLER_AXIS_LEFTY: engine.input().setPadAxis(A::LeftY, -v); break;
                        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: engine.input().setPadAxis(A::LeftTrigger, v); break;
                        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: engine.input().setPadAxis(A::RightTrigger, v); break;
                        default: break;
                    }
                    break;
                }
                case SDL_MOUSEMOTION:
                    pointer_ = toScreen(e.motion.x, e.motion.y);
                    if (e.motion.state == 0) {
                        // A hover only needs where the pointer ended: one move after the poll
                        // (each move lays out the screen's widgets to find what is under it).
                        hoverPending_ = true;
                    } else {
                        events.pointerMove(pointer_);  // a drag sees every step
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    flushHover(events);
                    pointer_ = toScreen(e.button.x, e.button.y);
                    if (int b = buttonFor(e.button.button); b >= 0) events.pointerDown(pointer_, b);
                    break;
                case SDL_MOUSEBUTTONUP:
                    flushHover(events);
                    pointer_ = toScreen(e.button.x, e.button.y);
                    if (int b = buttonFor(e.button.button); b >= 0) events.pointerUp(pointer_, b);
                    break;
                case SDL_MOUSEWHEEL: {
                    flushHover(events);
                    // The wheel turns where the pointer last was.
                    float dx = static_cast<float>(e.wheel.x), dy = static_cast<float>(e.wheel.y);
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                        dx = -dx;
                        dy = -dy;
                    }
                    events.wheel(pointer_, engine::Vec2(dx, dy));
                    break;
                }
                default: break;
            }
        }
        flushHover(events);
        if (exposed) engine.requestRedraw();
        else if (any) engine.noteInput();
        return !closed_;
    }

private:
    // For drivers whose event wait returns at once: sleeps in steps of kPollStep, looking at
    // SDL's events between them, until the deadline, an event or a wake().
    static constexpr std::chrono::milliseconds kPollStep{8};
    void pollUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(wakeMutex_);
        while (!woken_) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            wakeCv_.wait_until(lock, std::min(deadline, now + kPollStep), [&] { return woken_; });
            lock.unlock();
            SDL_PumpEvents();
            const bool pending = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
            lock.lock();
            if (pending) break;
        }
        woken_ = false;
    }

    bool isWake(const SDL_Event& e) {
        if (e.type != wakeType_) return false;
        wakePending_ = false;
        return true;
    }

    // SDL counts window rows from the top; the engine's screen origin is the bottom left. Row y
    // is engine row height - 1 - y; the point is that pixel's centre, where GL drew it.
    engine::Vec2 toScreen(int x, int y) const {
        return engine::Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(c_->drawer->height() - 1 - y) + 0.5f);
    }

    // The hover move held back during a poll, sent where the pointer last was.
    void flushHover(engine::EventSystem& events) {
        if (!hoverPending_) return;
        hoverPending_ = false;
        events.pointerMove(pointer_);
    }

    std::shared_ptr<SdlContext> c_;
    engine::Vec2 pointer_{0, 0};
    bool hoverPending_ = false;
    bool taken_ = false;
    bool closed_ = false;
    int sleepTimeout_ = engine::Engine::kSleepSystemSetting;
    Uint32 wakeType_;
    std::atomic<bool> wakePending_{false};
    std::optional<SDL_Event> held_;
    bool sdlWaits_ = true;  // SDL_WaitEventTimeout really waits on this driver
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    bool woken_ = false;
};

}  // namespace

base::Result<std::unique_ptr<Window>> createWindow(int width, int height, const std::string& title,
                                                   const RenderOptions& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return base::Error{std::string("no display: ") + SDL_GetError()};
    // Without controller support the keyboard still drives.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // Without a display SDL settles for a driver that shows nothing; that counts as no display
    // unless SDL_VIDEODRIVER asked for it by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        SDL_Quit();
        return base::Error{"no display (SDL found only its " + driver + " video driver)"};
    }
    auto c = std::make_shared<SdlContext>();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    c->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_OPENGL);
    if (!c->window) return base::Error{std::string("cannot open a window: ") + SDL_GetError()};
    c->gl = SDL_GL_CreateContext(c->window);
    if (!c->gl)
        return base::Error{std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError()};
    c->makeCurrent();
    // Presents wait for the display's refresh where the driver can; the renderer's probe switches
    // this off again when presents return at once, and the frame loop then paces itself.
    c->vsync = SDL_GL_SetSwapInterval(1) == 0;
    SDL_StartTextInput();       // typed text reaches a focused field
    GlDrawer::Options o;
    o.samples = options.samples;
    auto drawer = GlDrawer::create(width, height, o);
    if (!drawer) return drawer.error();
    c->drawer = std::move(drawer).value();
    return std::unique_ptr<Window>(std::make_unique<SdlWindow>(std::move(c)));
}

}  // namespace platform::render_gl
