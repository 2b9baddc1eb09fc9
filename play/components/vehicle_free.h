#pragma once
// The car's own drivetrain: an engine-speed model, a gearbox of four kinds, a torque curve and a
// choice of driven and braked wheels, acting on the car's wheel colliders every physics step.
//
// Wheels are listed in axle order, front axle first, two per axle: axle a (from 1) holds wheels
// 2a - 2 and 2a - 1. Gear 0 is neutral, 1 to n - 2 the forward gears, n - 1 reverse, with n the
// number of gear ratios (entry 0 is the final drive).
//
// Sound forms of authored mistakes: axle numbers outside 1..n/2 in the custom lists and gear keys
// past the last gear are ignored; fewer than 3 gear ratios or fewer than 2 wheels switch the
// component off at start with a log line; a maxRpm of 0 leaves the engine speed at idle instead of
// dividing by zero. A gear state outside the ratios counts as neutral.
//
// Key presses (Left Shift, Left Control, the gear keys) act once each, in the first physics step
// at or after the frame they were pressed in.
//
// Threads: frame-loop thread only. Ownership: wheels, visuals and the body by weak handles.
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/vehicle.h"

namespace play {

class VehicleFree final : public engine::Component {
public:
    enum class ControlType { automatic = 0, semi_automatic = 1, manual = 2, simple = 3 };
    enum class TractionType { front_wheel_drive = 0, rear_wheel_drive = 1, all_whell_drive = 2, custom_whell_drive = 3 };
    enum class BreakType { front_wheel_drive = 0, rear_wheel_drive = 1, all_whell_drive = 2, custom_whell_drive = 3 };
    enum class SpeedType { kmh = 0, mph = 1 };
    struct ManualGears {
        std::vector<engine::Key> gearKeys;  // the key for gear 1, gear 2, ...
    };

    const char* typeName() const override { return "VehicleFree"; }

    float gasPedal = 0;  // state
    ControlType m_controlType = ControlType::automatic;
    TractionType m_tractionType = TractionType::rear_wheel_drive;
    SpeedType m_speedType = SpeedType::kmh;
    std::vector<int> customWheelAxle;
    float HP = 100;
    platform::vehicle::AnimationCurve motorTorqGraphic;
    BreakType m_breakType = BreakType::all_whell_drive;
    float breakPower = 1000;
    std::vector<int> customWheelAxleBreak;
    int gear = 0;  // state
    std::vector<float> gearRatios;
    int reversingGear = 1;  // state
    float maxRpm = 7000;
    float currentRpm = 0;  // state
    float fixedRpm = 0;    // state
    float startEngineRpm = 800;
    std::vector<engine::Handle<platform::vehicle::WheelCollider>> whellCols;
    std::vector<engine::Handle<engine::GameObject>> whellMeshs;
    int nextGearRpm = 4000;
    int previousGearRpm = 2000;
    ManualGears m_manual;

    // The wheel indices of a drive or brake type (custom: the given axle list).
    std::vector<size_t> wheelSet(int type, const std::vector<int>& customAxles) const;
    // 0 in neutral; the final drive times the gear's ratio times the torque curve at x.
    float driveTorque(int g, float x) const;
    bool refused() const { return refused_; }

    void start() override;
    void update() override;
    void fixedUpdate() override;

private:
    int gearCount() const { return static_cast<int>(gearRatios.size()); }
    bool inReverse() const { return gear == gearCount() - 1; }
    void applyDrive(float torque);
    void applyBrake(float torque);
    // The manual, semi-automatic and automatic gearboxes' last step: the rev limiter, else the
    // drive torque of the gear and the pedal's brake.
    void driveThroughLimiter(float brakeInput);
    void automaticShifting();
    void simpleGearbox();
    void automaticGearbox();
    void semiAutomaticGearbox();
    void manualGearbox();
    void engineSpeed();
    bool pressed(engine::Key k) const;

    engine::Handle<engine::RigidBody> body_;
    bool refused_ = false;
    // Presses seen in frames whose physics steps were already over (see the header comment).
    std::vector<engine::Key> latched_;
    uint64_t consumedFrame_ = ~0ull;
};

}  // namespace play
