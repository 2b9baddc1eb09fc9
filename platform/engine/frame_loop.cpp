#include "platform/engine/frame_loop.h"

#include <algorithm>
#include <cassert>
#include <thread>

#include "platform/engine/event_system.h"
#include "platform/engine/files.h"
#include "platform/engine/frame_signature.h"
#include "platform/engine/scene.h"

namespace engine {

Engine::Engine(Log& log, const ScreenRegistry& screens, EngineConfig config, std::unique_ptr<Clock> clock,
               std::unique_ptr<Renderer> renderer)
    : log_(log), screens_(screens), config_(std::move(config)), clock_(std::move(clock)),
      renderer_(std::move(renderer)), queue_(&log), events_(std::make_unique<EventSystem>(*this)) {
    if (!config_.dataDir.empty())
        if (auto r = files::createDirectories(config_.dataDir); !r) log_.error(r.error().message);
}

Engine::~Engine() {
    queue_.setWakeUp(nullptr);
    if (scene_) scene_->destroyAll();
    scene_.reset();
    // Completions still queued belong to the screen that is gone; run none of them.
}

bool Engine::loadScreen(std::string_view name) {
    const auto* e = screens_.byName(name);
    if (!e) {
        log_.error("Screen '" + std::string(name) + "' couldn't be loaded because it is not registered");
        return false;
    }
    // The last request before the switch wins; an unknown name leaves an earlier one standing.
    pending_ = e;
    return true;
}

bool Engine::loadScreen(int buildIndex) {
    const auto* e = screens_.byIndex(buildIndex);
    if (!e) {
        log_.error("Screen with build index " + std::to_string(buildIndex) +
                   " couldn't be loaded because it is not registered");
        return false;
    }
    pending_ = e;
    return true;
}

AsyncOperation<bool> Engine::loadScreenAsync(std::string_view name) {
    if (!loadScreen(name)) return completedOperation(false);
    switchWaiters_.emplace_back();
    return switchWaiters_.back().operation();
}

bool Engine::loadScreenNow(std::string_view name) {
    if (inFrame_ || switching_) {
        // The active screen's phases are on the stack: replacing it now would free the objects
        // and components that are running.
        log_.error("Screen '" + std::string(name) +
                   "' couldn't be loaded now because a frame is running; loadScreen switches at the end of the frame");
        // Stops debug builds; with asserts off, the call just fails.
        assert(false && "loadScreenNow called during a frame");
        return false;
    }
    const auto* e = screens_.byName(name);
    if (!e) {
        log_.error("Screen '" + std::string(name) + "' couldn't be loaded because it is not registered");
        return false;
    }
    switchTo(*e);
    return true;
}

void Engine::switchTo(const ScreenRegistry::Entry& entry) {
    switching_ = true;
    if (scene_) scene_->destroyAll();
    scene_.reset();
    frameDrawn_ = false;
    gui_.clear();  // the labels were the old screen's
    overlay_.clear();
    scene_ = std::make_unique<Scene>(*this, entry.name, entry.buildIndex);
    if (entry.build) entry.build(*scene_);
    scene_->finishLoading();
    switching_ = false;
    externalActivity_ = true;  // a new screen draws
    drawnSignature_.reset();
}

void Engine::sendPointer(GameObject& target, const PointerEvent& e, PointerKind kind) {
    // A target from a screen that has been replaced is dropped.
    if (scene_ && target.scene() == scene_.get()) scene_->runPointer(target, e, static_cast<int>(kind));
}

void Engine::setFrameWaiter(FrameWaiter* waiter) {
    waiter_ = waiter;
    if (waiter) queue_.setWakeUp([waiter] { waiter->wake(); });
    else queue_.setWakeUp(nullptr);
}

// An idle wait never outlasts the longest frame Time takes whole, so simulated time keeps up.
static_assert(std::chrono::duration<double>(Engine::kMaxIdleWait).count() < Time::kMaximumDeltaTime);

void Engine::waitForNextFrame() {
    using std::chrono::steady_clock;
    const auto now = steady_clock::now();
    const auto period = std::chrono::duration_cast<steady_clock::duration>(
        std::chrono::duration<double>(config_.targetFrameRate > 0 ? 1.0 / config_.targetFrameRate : 0.0));
    // Pace real-time frames; a frame that ran long is not made up for. After a frame that was
    // presented on a display that paces presents itself (vsync), no sleep is needed; a frame that
    // was not drawn waited for nothing, so it is paced here.
    auto deadline = now;
    if (config_.targetFrameRate > 0 && !(waiter_ && frameDrawn_ && renderer_->pacesFrames()))
        deadline = std::max(now, nextFrameAt_);
    const bool idle = waiter_ && !lastFrameBusy_ && !lastNeeds_.everyFrame && !externalActivity_ &&
                      queue_.inFlight() == 0 && !pending_;
    if (idle) {
        auto until = now + kMaxIdleWait;
        auto dueIn = [&](double seconds) {
            return now + std::chrono::duration_cast<steady_clock::duration>(
                             std::chrono::duration<double>(std::max(seconds, 0.0)));
        };
        if (lastNeeds_.nextScaledDue >= 0 && time_.timeScale() > 0)
            until = std::min(until, dueIn((lastNeeds_.nextScaledDue - time_.time()) / time_.timeScale()));
        if (lastNeeds_.nextUnscaledDue >= 0)
            until = std::min(until, dueIn(lastNeeds_.nextUnscaledDue - time_.unscaledTime()));
        deadline = std::max(deadline, until);
        ++idleWaits_;
    }
    if (deadline > now) {
        if (waiter_) waiter_->waitUntil(deadline);
        else std::this_thread::sleep_until(deadline);
    }
    nextFrameAt_ = std::max(steady_clock::now(), nextFrameAt_) + period;
}

void Engine::step() {
    if (!clock_->isManual()) waitForNextFrame();
    const double delta = clock_->nextFrameDelta();
    inFrame_ = true;
    // Settle before time moves, so what completes is seen at the same simulated moment on every
    // machine.
    handingOver_ = true;
    size_t handedOver = 0;
    if (clock_->isManual()) queue_.settle(config_.settleBudget);
    else handedOver = queue_.drain();
    handingOver_ = false;
    const bool external = externalActivity_;
    const bool redraw = redrawRequested_;
    externalActivity_ = redrawRequested_ = false;
    bool busy = external || handedOver > 0;

    const int fixedSteps = time_.beginFrame(delta);
    input_.advanceAxes(static_cast<float>(delta));
    overlay_.clear();
    if (scene_) {
        Scene& s = *scene_;
        for (int i = 0; i < fixedSteps; ++i) {
            time_.beginFixedStep();
            s.runFixedUpdate();
            s.runPhysicsStep(Time::kFixedDeltaTime);
            time_.endFixedStep();
        }
        s.runPhysicsPoses(time_.fixedStepFraction());
        s.runStarts();
        s.runUpdate();
        s.runTasks(TaskPhase::Update);
        s.runLateUpdate();
        gui_.clear();
        s.runOnGui(gui_);
        // Without a waiter, or under a manual clock, every frame draws (as the renderer wants).
        // An idle-aware loop draws when the window asks (an exposure) or the picture's signature
        // differs from the last drawn one.
        bool draw = !renderer_->drawsOnDemand();
        if (draw && waiter_ && !clock_->isManual()) {
            const uint64_t signature =
                frameSignature(s, gui_, overlay_, Vec2(static_cast<float>(renderer_->width()), static_cast<float>(renderer_->height())),
                               time_.unscaledTime());
            const bool changed = !drawnSignature_ || *drawnSignature_ != signature;
            busy = busy || changed;
            draw = changed || redraw;
            if (draw) drawnSignature_ = signature;
        }
        frameDrawn_ = draw;
        if (frameDrawn_) {
            renderer_->render(s, gui_);
            ++framesRendered_;
        }
        phase_ = TaskPhase::EndOfFrame;
        s.runTasks(TaskPhase::EndOfFrame);
        phase_ = TaskPhase::Update;
        s.runDestroys();
        if (waiter_) lastNeeds_ = s.takeFrameNeeds(events_->focusedField() != nullptr);
    } else {
        lastNeeds_ = FrameNeeds{};
    }
    lastFrameBusy_ = busy;
    inFrame_ = false;
    input_.endFrame();
    if (afterFrame_) afterFrame_(*this);
    if (pending_) {
        const auto* e = pending_;
        pending_ = nullptr;
        switchTo(*e);
        auto waiters = std::move(switchWaiters_);
        switchWaiters_.clear();
        for (auto& w : waiters) w.complete(true);
    }
}

Image Engine::readScreen() {
    // Draws at most once per frame, however often the image is read.
    if (!frameDrawn_ && scene_) {
        renderer_->render(*scene_, gui_);
        frameDrawn_ = true;
    }
    return renderer_->readScreen();
}

void Engine::runFor(double seconds) {
    // The small tolerance in the loop absorbs rounding: ten steps of 0.1 add up to just under 1 in
    // binary and would otherwise cause an eleventh. A quit request ends the run early.
    const double end = time_.unscaledTime() + seconds;
    while (!quitRequested_ && time_.unscaledTime() + 1e-9 < end) step();
}

}  // namespace engine
