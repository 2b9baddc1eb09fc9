/*
 * Advances scaled, unscaled and fixed time: beginFrame returns how many fixed steps the frame
 * owes, and beginFixedStep and endFixedStep bracket a step so that deltaTime() reads the fixed
 * length inside it.
 */
#include "platform/engine/time.h"

#include <algorithm>

namespace engine {

int Time::beginFrame(double realDelta) {
    const double d = std::min(std::max(realDelta, 0.0), static_cast<double>(kMaximumDeltaTime));
    ++frameCount_;
    unscaledDeltaTime_ = static_cast<float>(d);
    unscaledTime_ += d;
    const double scaled = d * timeScale_;
    deltaTime_ = static_cast<float>(scaled);
    time_ += scaled;
    fixedAccumulator_ += scaled;
    int steps = 0;
    // A tiny tolerance keeps 0.02 + 0.02 + ... from missing a step to rounding.
    while (fixedAccumulator_ + 1e-9 >= kFixedDeltaTime) {
        fixedAccumulator_ -= kFixedDeltaTime;
        if (++steps == kMaxFixedStepsPerFrame) {
            // With 0.019 s left over, a 1/3 s frame at scale 1 makes 0.352 s: 16 steps use 0.32,
            // and the remaining 0.032 is cut to just under one step, keeping fixedStepFraction()
            // below 1.
            fixedAccumulator_ = std::min(fixedAccumulator_, static_cast<double>(kFixedDeltaTime) - 1e-6);
            break;
        }
    }
    fixedAccumulator_ = std::max(fixedAccumulator_, 0.0);
    return steps;
}

void Time::beginFixedStep() {
    inFixedStep_ = true;
    fixedTime_ += kFixedDeltaTime;
}

void Time::endFixedStep() { inFixedStep_ = false; }

double RealClock::nextFrameDelta() {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        return 1.0 / 60.0;
    }
    const double d = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return d;
}

}  // namespace engine
