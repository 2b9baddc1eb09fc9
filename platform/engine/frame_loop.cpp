/*
 * Runs the engine frame by frame and swaps screens between frames. step paces and advances the
 * clock, runs queued completions, then takes the scene through its phases in a fixed order: fixed
 * updates with physics, starts, update, late update, GUI, drawing, end-of-frame tasks, destroys.
 * loadScreen merely records a wish in pending_, which step carries out once the frame is over;
 * loadScreenNow switches at once and is refused while a frame or a switch is running.
 */
#include "platform/engine/frame_loop.h"

#include <algorithm>
#include <cassert>
#include <thread>

#include "platform/engine/event_system.h"
#include "platform/engine/files.h"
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
    // Keeps loadScreenNow out while the old objects' destroy hooks and the new screen's build run.
    switching_ = true;
    // The old screen is torn down completely before the new one exists, so the two are never alive
    // together.
    if (scene_) scene_->destroyAll();
    scene_.reset();
    frameDrawn_ = false;
    gui_.clear();  // the labels were the old screen's
    overlay_.clear();
    scene_ = std::make_unique<Scene>(*this, entry.name, entry.buildIndex);
    if (entry.build) entry.build(*scene_);
    scene_->finishLoading();
    switching_ = false;
}

void Engine::sendPointer(GameObject& target, const PointerEvent& e, PointerKind kind) {
    // A target from a screen that has been replaced is dropped.
    if (scene_ && target.scene() == scene_.get()) scene_->runPointer(target, e, static_cast<int>(kind));
}

void Engine::step() {
    if (!clock_->isManual() && config_.targetFrameRate > 0) {
        // Pace real-time frames; a frame that ran long is not made up for.
        const auto now = std::chrono::steady_clock::now();
        if (nextFrameAt_ > now) std::this_thread::sleep_until(nextFrameAt_);
        // At 60 frames a second the next frame is due about 16.7 ms later. After a late frame the
        // count restarts from now, so no burst of short frames follows.
        nextFrameAt_ = std::max(now, nextFrameAt_) +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(1.0 / config_.targetFrameRate));
    }
    const double delta = clock_->nextFrameDelta();
    inFrame_ = true;
    // Settle before time moves, so what completes is seen at the same simulated moment on every
    // machine.
    handingOver_ = true;
    if (clock_->isManual()) queue_.settle(config_.settleBudget);
    else queue_.drain();
    handingOver_ = false;

    // May be 0 on a short frame: fixed updates and physics steps are then skipped, but the poses
    // below still run with the new fraction.
    const int fixedSteps = time_.beginFrame(delta);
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
        // A renderer that draws on demand skips the drawing here; readScreen does it if someone
        // asks for the image.
        frameDrawn_ = !renderer_->drawsOnDemand();
        if (frameDrawn_) renderer_->render(s, gui_);
        phase_ = TaskPhase::EndOfFrame;
        s.runTasks(TaskPhase::EndOfFrame);
        phase_ = TaskPhase::Update;
        // After all other phases, so objects marked for destruction during the frame stay valid
        // until nothing more runs on them.
        s.runDestroys();
    }
    inFrame_ = false;
    input_.endFrame();
    // Runs with inFrame_ already false, so the callback may use loadScreenNow.
    if (afterFrame_) afterFrame_(*this);
    if (pending_) {
        const auto* e = pending_;
        // Cleared before the switch, so a loadScreen call made while the new screen is built is
        // kept for the next frame.
        pending_ = nullptr;
        switchTo(*e);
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
