#pragma once
// A simple car driven axle by axle straight from the two input axes, every physics step: the
// smoothed "Vertical" times maxMotorTorque on the driven axles, the smoothed "Horizontal" times
// maxSteeringAngle on the steering ones; each wheel's first child shows the wheel's pose.
//
// Threads: frame-loop thread only. Ownership: wheels by weak handles.
#include <vector>

#include "platform/engine/component.h"
#include "platform/vehicle.h"

namespace play {

struct AxleInfo {
    engine::Handle<platform::vehicle::WheelCollider> leftWheel;
    engine::Handle<platform::vehicle::WheelCollider> rightWheel;
    bool motor = false;     // the axle is driven
    bool steering = false;  // the axle steers
};

class CarControllerx final : public engine::Component {
public:
    const char* typeName() const override { return "CarControllerx"; }

    std::vector<AxleInfo> axleInfos;
    float maxMotorTorque = 400;
    float maxSteeringAngle = 30;  // degrees

    void fixedUpdate() override;
};

}  // namespace play
