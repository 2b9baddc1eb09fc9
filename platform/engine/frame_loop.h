#pragma once
// The frame loop: owns the active screen and runs it frame by frame in this order:
//   input → fixed steps (fixedUpdate, physics step, contact events) → rendered poses of the
//   bodies → start new components → update → scheduled calls and
//   frame tasks → lateUpdate → render and onGui → end-of-frame tasks (the screen can be read
//   here) → deferred destroys → pending screen switch.
// Everything here runs on the thread that calls step(): the frame-loop thread. Worker threads
// reach it only through mainThread() (see async.h).
//
// Ownership: the Engine owns the active Scene, the clock, the renderer, the input state and the
// hand-over queue; it borrows the Log and the ScreenRegistry, which must outlive it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/async.h"
#include "platform/engine/frame_waiter.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/overlay.h"
#include "platform/engine/render.h"
#include "platform/engine/screens.h"
#include "platform/engine/settings.h"
#include "platform/engine/tasks.h"
#include "platform/engine/time.h"

namespace engine {

class Scene;
class EventSystem;

struct EngineConfig {
    std::filesystem::path dataDir;  // the persistent data folder; created when missing
    Settings settings = Settings::buildDefaults();
    // Under a manual clock, how long (real time) one frame may wait for in-flight I/O to finish
    // before simulated time moves on anyway.
    std::chrono::milliseconds settleBudget{10000};
    // Under the real clock, frames are paced to this rate (the loop sleeps the rest of a frame).
    double targetFrameRate = 60.0;
};

class Engine {
public:
    Engine(Log& log, const ScreenRegistry& screens, EngineConfig config, std::unique_ptr<Clock> clock,
           std::unique_ptr<Renderer> renderer);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Log& log() const { return log_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    MainThreadQueue& mainThread() { return queue_; }
    const Settings& settings() const { return config_.settings; }
    const std::filesystem::path& dataDir() const { return config_.dataDir; }
    Renderer& renderer() { return *renderer_; }
    // The pixels of the current frame. An on-demand renderer draws the active screen now if it
    // has not drawn this frame; others read what they drew. Frame-loop thread only.
    Image readScreen();
    const Gui& gui() const { return gui_; }
    // This frame's shapes over the scene (see overlay.h); emptied at the start of every frame.
    Overlay& overlay() { return overlay_; }
    const Overlay& overlay() const { return overlay_; }
    bool isManualClock() const { return clock_->isManual(); }
    // The phase of the frame that is running: EndOfFrame during end-of-frame tasks, else Update.
    TaskPhase taskPhase() const { return phase_; }
    // True while the completions handed over to the frame loop run, at the start of a frame before
    // its fixed steps (an asset catalogue's instances are made then; their makers place them later
    // in the frame, when their tasks resume).
    bool handingOver() const { return handingOver_; }

    // How long the device may sit idle before its screen sleeps: kNeverSleep keeps it on,
    // kSleepSystemSetting (the start value) leaves it to the system. Global: survives screen
    // switches. The window applies it; headless there is no screen to keep on.
    static constexpr int kNeverSleep = -1;
    static constexpr int kSleepSystemSetting = -2;
    int sleepTimeout() const { return sleepTimeout_; }
    void setSleepTimeout(int timeout) { sleepTimeout_ = timeout; }

    // The active screen, or nullptr before the first load.
    Scene* activeScene() const { return scene_.get(); }

    // Loads at the end of the current frame, replacing the active screen. An unknown name or
    // index is logged and changes nothing; returns false then.
    bool loadScreen(std::string_view name);
    bool loadScreen(int buildIndex);
    // As loadScreen(name), with the signal that the switch is done: the operation completes (true)
    // on the frame loop right after the frame's pending switch has built and woken the new screen,
    // or at once (false) for an unknown name. A later loadScreen in the same frame wins; the
    // operation then completes with that switch. Operations pending when the engine ends never
    // complete.
    AsyncOperation<bool> loadScreenAsync(std::string_view name);
    // Replaces the active screen now. Only between frames: before the first step, between steps,
    // or in the after-frame hook (start-up, automation, tests). Called during a frame (from a hook,
    // a task, a completion, a screen's builder) it is a programmer error: it asserts in debug
    // builds and otherwise logs an error, changes nothing and returns false. An unknown name is
    // logged and changes nothing; returns false then.
    bool loadScreenNow(std::string_view name);

    // One frame.
    void step();
    // Frames until `seconds` of unscaled time have passed (under the manual clock: simulated
    // seconds) or quit() was called.
    void runFor(double seconds);
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // Idle frames (real clock only; a manual clock never idles). With a waiter set, the loop
    // draws a frame only when the window asked for it (requestRedraw) or its picture differs
    // from the last drawn one (frame_signature.h). Frames keep their pace (the display's, or
    // targetFrameRate) while anything may change the picture: what FrameNeeds::everyFrame lists,
    // an operation in flight, a pending screen switch, or a frame that changed something. After
    // a frame with none of these the loop waits on the waiter up to the next due task or
    // scheduled call, at most kMaxIdleWait, so simulated time keeps up with real time (Time cuts
    // longer frames); input and completions end the wait at once. Without a waiter every frame
    // draws and frames are paced to targetFrameRate, as before. The waiter is borrowed: it must
    // outlive the engine or be replaced by nullptr first.
    static constexpr std::chrono::milliseconds kMaxIdleWait{250};
    void setFrameWaiter(FrameWaiter* waiter);
    // The window's input arrived: the next frame keeps the pace (what the input changes on the
    // screen shows through the picture's signature).
    void noteInput() { externalActivity_ = true; }
    // The window's contents were lost or resized (an exposure): the next frame is drawn whatever
    // its signature says.
    void requestRedraw() {
        externalActivity_ = true;
        redrawRequested_ = true;
    }
    // Frames the renderer drew (not counting draws for readScreen), and idle waits begun.
    uint64_t framesRendered() const { return framesRendered_; }
    uint64_t idleWaits() const { return idleWaits_; }

    // Called after each frame's end-of-frame phase; automation and tests hook in here.
    void setAfterFrame(std::function<void(Engine&)> fn) { afterFrame_ = std::move(fn); }

    // Routes a pointer event to the components of target (down, drag, up, click).
    void sendPointer(class GameObject& target, const PointerEvent& e, PointerKind kind);
    // Where the pointer and the keyboard go: widgets first, then the 3D scene (event_system.h).
    // The window, the automation script and tests feed it between frames.
    EventSystem& eventSystem() { return *events_; }

private:
    void switchTo(const ScreenRegistry::Entry& entry);
    // Before a real-clock frame: sleeps to the frame pace, or longer while the screen is idle.
    void waitForNextFrame();

    Log& log_;
    const ScreenRegistry& screens_;
    EngineConfig config_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Renderer> renderer_;
    Time time_;
    Input input_;
    MainThreadQueue queue_;
    Gui gui_;
    Overlay overlay_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<EventSystem> events_;
    const ScreenRegistry::Entry* pending_ = nullptr;
    std::vector<AsyncPromise<bool>> switchWaiters_;  // loadScreenAsync's, until the next switch
    bool quitRequested_ = false;
    int sleepTimeout_ = kSleepSystemSetting;
    // Screens may be replaced now only when neither is set.
    bool inFrame_ = false;    // step() is between its first drain and its deferred destroys
    bool switching_ = false;  // switchTo is ending the old screen or building and waking the new one
    bool frameDrawn_ = false;  // this frame's pixels are in the renderer
    bool handingOver_ = false;
    TaskPhase phase_ = TaskPhase::Update;
    std::chrono::steady_clock::time_point nextFrameAt_{};
    FrameWaiter* waiter_ = nullptr;
    bool externalActivity_ = true;  // the first frame is busy
    bool redrawRequested_ = false;
    bool lastFrameBusy_ = true;  // input, a completion, or a changed picture
    std::optional<uint64_t> drawnSignature_;  // of the last frame drawn (idle-aware loop only)
    FrameNeeds lastNeeds_{true, -1, -1};
    uint64_t framesRendered_ = 0;
    uint64_t idleWaits_ = 0;
    std::function<void(Engine&)> afterFrame_;
};

}  // namespace engine
