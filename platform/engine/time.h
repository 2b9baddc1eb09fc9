#pragma once
// Game time as the frame loop advances it, and the clocks it takes its frame steps from.
// Frame-loop thread only, except that a Clock is built on any thread before the loop starts.
#include <chrono>
#include <cstdint>

namespace engine {

class Time {
public:
    // One physics step is kFixedDeltaTime of scaled time: the time scale changes how many steps a
    // frame runs (none at 0), never how long a step is.
    static constexpr float kFixedDeltaTime = 0.02f;
    static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;  // longer frames are cut to this
    // A frame runs at most this many steps; scaled time beyond them is dropped (the simulation
    // falls behind rather than taking ever longer frames).
    static constexpr int kMaxFixedStepsPerFrame = 16;

    // Inside fixedUpdate this is the fixed step.
    float deltaTime() const { return inFixedStep_ ? kFixedDeltaTime : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    double fixedTime() const { return fixedTime_; }
    float fixedDeltaTime() const { return kFixedDeltaTime; }
    // Global: survives screen switches.
    float timeScale() const { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    uint64_t frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }
    // How far scaled time has moved past the last fixed step, in steps: in [0, 1). Rendered poses
    // are interpolated by it.
    float fixedStepFraction() const { return static_cast<float>(fixedAccumulator_ / kFixedDeltaTime); }

    // Frame loop only. Starts a frame of realDelta seconds; returns the number of fixed steps due.
    int beginFrame(double realDelta);
    void beginFixedStep();
    void endFixedStep();

private:
    float deltaTime_ = 0;
    float unscaledDeltaTime_ = 0;
    double time_ = 0;
    double unscaledTime_ = 0;
    double fixedTime_ = 0;
    double fixedAccumulator_ = 0;
    float timeScale_ = 1;
    uint64_t frameCount_ = 0;
    bool inFixedStep_ = false;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the previous call (the first call gives the first frame's length).
    virtual double nextFrameDelta() = 0;
    // A manual clock steps a fixed delta as fast as the machine allows; the loop then settles
    // I/O before each frame so results do not depend on machine speed.
    virtual bool isManual() const = 0;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double frameDelta = 1.0 / 60.0) : delta_(frameDelta) {}
    double nextFrameDelta() override { return delta_; }
    bool isManual() const override { return true; }

private:
    double delta_;
};

class RealClock final : public Clock {
public:
    double nextFrameDelta() override;
    bool isManual() const override { return false; }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace engine
