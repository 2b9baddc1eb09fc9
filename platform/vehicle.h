#pragma once
// Wheeled vehicles: wheel colliders on the engine's physics, a keyframed curve (torque curves) and a
// race checkpoint manager.
//
// WheelCollider: a wheel on the nearest rigid body at or above its object (see
// platform/engine/physics/wheel_link.h for where it hangs and which way it rolls). The body's
// wheels make one raycast vehicle; a wheel without a dynamic body does nothing until it has one.
// Motor torque, brake torque and steer angle act from the next physics step until changed; the
// pose and rpm are those of the last step (before the first one: the object's own pose and 0).
//
// AnimationCurve: keys with in and out tangents, evaluated between two keys as a cubic Hermite
// spline over the keys' times; before the first key the first value, after the last the last.
//
// RaceCheckpoints: ordered checkpoints (trigger volumes that forward entries to it); checkpoint 0 is
// the start and finish line. The first pass of checkpoint 0 starts lap timing; each later pass of
// it, after every other checkpoint in order, completes a lap. Passes out of order are ignored. The
// best lap time is kept in the data folder as "bestlap_" + trackName + ".txt" (seconds as text),
// written whole; a track name of other characters than letters, digits, '_' and '-' keeps it in
// memory only.
//
// Threads: frame-loop thread only. Ownership: components hold other objects by weak handles.
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/physics/wheel_link.h"

namespace platform::vehicle {

class WheelCollider final : public engine::Component {
public:
    WheelCollider() = default;
    WheelCollider(const WheelCollider& other);
    ~WheelCollider() override;
    const char* typeName() const override { return "WheelCollider"; }

    float radius() const { return link_.radius; }
    void setRadius(float metres) { link_.radius = metres; }
    float suspensionDistance() const { return link_.suspensionDistance; }
    void setSuspensionDistance(float metres) { link_.suspensionDistance = metres; }
    float suspensionSpring() const { return link_.spring; }
    void setSuspensionSpring(float newtonsPerMetre) { link_.spring = newtonsPerMetre; }
    float suspensionDamper() const { return link_.damper; }
    void setSuspensionDamper(float newtonSecondsPerMetre) { link_.damper = newtonSecondsPerMetre; }
    float friction() const { return link_.friction; }
    void setFriction(float grip) { link_.friction = grip; }

    float motorTorque() const { return link_.motorTorque; }
    void setMotorTorque(float newtonMetres) { link_.motorTorque = newtonMetres; }
    float brakeTorque() const { return link_.brakeTorque; }
    void setBrakeTorque(float newtonMetres) { link_.brakeTorque = newtonMetres; }
    float steerAngle() const { return link_.steerAngle; }
    void setSteerAngle(float degrees) { link_.steerAngle = degrees; }

    void getWorldPose(engine::Vec3& position, engine::Quat& rotation) const;
    float rpm() const { return link_.simulated ? link_.rpm : 0.0f; }
    bool isGrounded() const { return link_.simulated && link_.grounded; }

protected:
    void onEnable() override;
    void onDisable() override;

private:
    engine::detail::WheelLink link_;
};

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving it
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);
    // Keeps the keys sorted by time.
    void addKey(const Keyframe& key);
    const std::vector<Keyframe>& keys() const { return keys_; }
    // 0 without keys.
    float evaluate(float time) const;

private:
    std::vector<Keyframe> keys_;
};

class RaceCheckpoints final : public engine::Component {
public:
    const char* typeName() const override { return "RaceCheckpoints"; }

    std::vector<engine::Handle<engine::GameObject>> checkpoints;  // in driving order
    // Whose passes count: this object or anything below it. Empty: anything tagged "Player" (or
    // below something tagged so).
    engine::Handle<engine::GameObject> racer;
    std::string trackName;

    // From a checkpoint's trigger: `by` entered `checkpoint`.
    void checkpointPassed(engine::GameObject& checkpoint, engine::GameObject& by);

    int lapsCompleted() const { return static_cast<int>(lapTimes_.size()); }
    const std::vector<float>& lapTimes() const { return lapTimes_; }
    bool timing() const { return timing_; }
    int nextCheckpoint() const { return next_; }
    float currentLapTime() const;
    std::optional<float> bestLapTime() const { return best_; }

protected:
    void start() override;

private:
    bool counts(engine::GameObject& by) const;
    std::string bestLapFile() const;
    void saveBest();
    bool timing_ = false;
    int next_ = 0;
    double lapStart_ = 0;
    std::vector<float> lapTimes_;
    std::optional<float> best_;
};

}  // namespace platform::vehicle
