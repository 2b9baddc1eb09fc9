/*
 * Holds keyframes in time order, set by the constructor's sort and kept by each insert, because
 * evaluate finds the pair of keys around a time by binary search.
 */
#include <algorithm>

#include "platform/vehicle.h"

namespace platform::vehicle {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void AnimationCurve::addKey(const Keyframe& key) {
    // Lands after keys of equal time, matching the constructor's stable sort, so keys sharing a
    // time stay in the order given.
    auto at = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    keys_.insert(at, key);
}

float AnimationCurve::evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *hi;
    const Keyframe& a = *(hi - 1);
    const float span = b.time - a.time;
    if (span <= 0) return b.value;
    // Tangents are slopes over time while s runs 0 to 1, hence the factor span. Keys (0, 0) and
    // (2, 10) with flat tangents at time 0.5: s = 0.25, h01 = 0.15625, result 1.5625.
    const float s = (time - a.time) / span;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

}  // namespace platform::vehicle
