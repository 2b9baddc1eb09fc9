/*
 * Times laps from checkpoint entries. next_ is the index of the one checkpoint whose pass counts;
 * each accepted pass advances it, and passes of index 0 close the running lap and open the next.
 * The best time is read once at start and written back whenever a lap beats it.
 */
#include <charconv>

#include "platform/engine/files.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/vehicle.h"

namespace platform::vehicle {

namespace {

// The name becomes part of a file name, so path separators and dots are refused.
bool safeTrackName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

}  // namespace

std::string RaceCheckpoints::bestLapFile() const { return "bestlap_" + trackName + ".txt"; }

void RaceCheckpoints::start() {
    if (!safeTrackName(trackName)) return;
    auto text = engine::files::readFile(engine().dataDir() / bestLapFile());
    if (!text) return;
    float v = 0;
    const std::string& s = *text;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text that is no number, or not above zero, leaves best_ empty, and the first completed lap
    // then becomes the best.
    if (ec == std::errc() && v > 0) best_ = v;
}

bool RaceCheckpoints::counts(engine::GameObject& by) const {
    // Climbs the parents, so a child part entering the trigger counts for its racer.
    for (engine::GameObject* o = &by; o; o = o->parent()) {
        if (racer) {
            if (o == racer.get()) return true;
        } else if (o->compareTag("Player")) {
            return true;
        }
    }
    return false;
}

float RaceCheckpoints::currentLapTime() const {
    return timing_ ? static_cast<float>(time().fixedTime() - lapStart_) : 0.0f;
}

void RaceCheckpoints::checkpointPassed(engine::GameObject& checkpoint, engine::GameObject& by) {
    if (checkpoints.empty() || !counts(by)) return;
    if (checkpoints[static_cast<size_t>(next_)].get() != &checkpoint) return;
    const double now = time().fixedTime();
    if (next_ == 0) {
        if (timing_) {
            const float lap = static_cast<float>(now - lapStart_);
            lapTimes_.push_back(lap);
            if (!best_ || lap < *best_) {
                best_ = lap;
                saveBest();
            }
        }
        timing_ = true;
        lapStart_ = now;
    }
    // With three checkpoints next_ runs 0, 1, 2, 0. With one it stays 0, so every counted pass
    // after the first completes a lap.
    next_ = (next_ + 1) % static_cast<int>(checkpoints.size());
}

void RaceCheckpoints::saveBest() {
    if (!safeTrackName(trackName) || !best_) return;
    char buf[32];
    // Gives the shortest text that from_chars reads back as the same float; no terminator is
    // written, so the length comes from end.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *best_);
    if (ec != std::errc()) return;
    if (auto r = engine::files::writeFileAtomic(engine().dataDir() / bestLapFile(), std::string_view(buf, end - buf));
        !r)
        log().info("best lap not saved: " + r.error().message);
}

}  // namespace platform::vehicle
