/*
 * Turns pedal, steering and shift input into wheel torques on the physics step. fixedUpdate lets
 * one gearbox pick the gear and set drive and brake torques, then engineSpeed moves currentRpm,
 * the wheels are steered, the visuals posed, and fixedRpm is derived from the body's speed. The
 * gearboxes therefore act on the rpm values left by the step before. update only carries key
 * presses over frames without a physics step, through latched_ and consumedFrame_, which pressed
 * reads.
 */
#include "play/components/vehicle_free.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace play {

using platform::vehicle::WheelCollider;

namespace {

constexpr engine::Key kShiftUp = engine::Key::LeftShift;
constexpr engine::Key kShiftDown = engine::Key::LeftControl;

}  // namespace

void VehicleFree::start() {
    body_ = gameObject().getComponent<engine::RigidBody>();
    // Three ratios are the least that give a final drive, one forward gear and reverse.
    // fixedUpdate also checks refused_, so enabling the component again does not start it.
    if (gearRatios.size() < 3 || whellCols.size() < 2) {
        refused_ = true;
        log().info("VehicleFree on " + gameObject().name() + " needs at least 3 gear ratios and 2 wheels; it stays off");
        setEnabled(false);
    }
}

// True for a press carried over from an earlier frame, or for one of this frame that no physics
// step has used yet. Without the consumedFrame_ test, a second step in the same frame would shift
// again.
bool VehicleFree::pressed(engine::Key k) const {
    if (std::find(latched_.begin(), latched_.end(), k) != latched_.end()) return true;
    return consumedFrame_ != time().frameCount() && input().getKeyDown(k);
}

void VehicleFree::update() {
    // A frame without a physics step: keep its presses for the next step.
    if (consumedFrame_ == time().frameCount()) return;
    auto keep = [&](engine::Key k) {
        if (input().getKeyDown(k) && std::find(latched_.begin(), latched_.end(), k) == latched_.end())
            latched_.push_back(k);
    };
    keep(kShiftUp);
    keep(kShiftDown);
    for (engine::Key k : m_manual.gearKeys) keep(k);
}

// Yields indices into whellCols, for example {3, 2} for custom axle 2 with four wheels. With an
// odd number of wheels n / 2 rounds down, so the last one belongs to no custom axle. An unknown
// type yields no wheels.
std::vector<size_t> VehicleFree::wheelSet(int type, const std::vector<int>& customAxles) const {
    const size_t n = whellCols.size();
    std::vector<size_t> out;
    switch (type) {
        case 0:
            if (n >= 2) out = {0, 1};
            break;
        case 1:
            if (n >= 2) out = {n - 1, n - 2};
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) out.push_back(i);
            break;
        case 3:
            for (int a : customAxles) {
                if (a < 1 || static_cast<size_t>(a) > n / 2) continue;
                out.push_back(static_cast<size_t>(2 * a - 1));
                out.push_back(static_cast<size_t>(2 * a - 2));
            }
            break;
        default: break;
    }
    return out;
}

// The gearboxes normally pass gasPedal as x, so the curve is read at pedal times maxRpm and not at
// the engine's speed. With a final drive of 3, a gear ratio of 2 and a curve value of 50 the
// result is 300.
float VehicleFree::driveTorque(int g, float x) const {
    if (g <= 0 || g >= gearCount()) return 0;
    return gearRatios[0] * gearRatios[static_cast<size_t>(g)] * motorTorqGraphic.evaluate(x);
}

void VehicleFree::applyDrive(float torque) {
    for (size_t i : wheelSet(static_cast<int>(m_tractionType), customWheelAxle))
        if (WheelCollider* w = whellCols[i].get()) w->setMotorTorque(torque);
}

// The value -1 is a signal and not a torque: it brakes all wheels with fixedRpm, whatever
// m_breakType says.
void VehicleFree::applyBrake(float torque) {
    if (torque == -1.0f) {
        for (auto& h : whellCols)
            if (WheelCollider* w = h.get()) w->setBrakeTorque(fixedRpm);
        return;
    }
    // Release all wheels first: one outside the chosen set would otherwise keep the torque that
    // the -1 case gave it.
    for (auto& h : whellCols)
        if (WheelCollider* w = h.get()) w->setBrakeTorque(0);
    for (size_t i : wheelSet(static_cast<int>(m_breakType), customWheelAxleBreak))
        if (WheelCollider* w = whellCols[i].get()) w->setBrakeTorque(torque);
}

void VehicleFree::driveThroughLimiter(float brakeInput) {
    // At the rev limit no wheel drives and every wheel brakes with fixedRpm; the two torques are
    // separate settings of a wheel, so their order does not matter.
    if (fixedRpm >= maxRpm - 500) {
        applyDrive(0);
        applyBrake(-1);
        return;
    }
    applyDrive(driveTorque(gear, gasPedal) * static_cast<float>(reversingGear));
    applyBrake(brakeInput * breakPower);
}

// Changes at most one gear per call while previousGearRpm is below nextGearRpm. With six ratios it
// shifts up as far as gear 4 and leaves reverse, gear 5, alone. From neutral it engages gear 1
// once currentRpm passes startEngineRpm + 100, which is 900 by default.
void VehicleFree::automaticShifting() {
    const int n = gearCount();
    if (gear >= 1) {
        if (fixedRpm > static_cast<float>(nextGearRpm) && gear < n - 2) {
            ++gear;
            reversingGear = 1;
        }
        if (fixedRpm < static_cast<float>(previousGearRpm) && gear >= 2 && gear != n - 1) {
            --gear;
            reversingGear = 1;
        }
    } else if (currentRpm > startEngineRpm + 100) {
        gear = 1;
        reversingGear = 1;
    }
}

void VehicleFree::simpleGearbox() {
    const engine::Input& in = input();
    // Taken before the gear can change below, so this step's pedals follow the gear held on entry.
    // In reverse they swap roles: the brake pedal drives and the gas pedal brakes.
    const bool reverse = inReverse();
    gasPedal = (reverse ? in.getAxis("BreakPedal") : in.getAxis("GasPedal")) * maxRpm;
    const float brakeInput = reverse ? in.getAxisRaw("GasPedal") : in.getAxisRaw("BreakPedal");
    // At low speed the gear is chosen afresh in each step: reverse with the brake pedal fully
    // down, else neutral, which automaticShifting may turn into gear 1 straight away.
    if (fixedRpm <= startEngineRpm) {
        gear = 0;
        if (in.getAxisRaw("BreakPedal") == 1.0f) {
            gear = gearCount() - 1;
            reversingGear = -1;
        }
    }
    automaticShifting();
    driveThroughLimiter(brakeInput);
}

void VehicleFree::automaticGearbox() {
    const engine::Input& in = input();
    gasPedal = in.getAxis("GasPedal") * maxRpm;
    applyBrake(in.getAxisRaw("BreakPedal") * breakPower);
    if (fixedRpm < startEngineRpm - 100 && !inReverse()) gear = 0;
    // Leaves reverse by way of neutral; automaticShifting below can engage gear 1 in the same
    // step.
    if (pressed(kShiftUp)) {
        gear = 0;
        reversingGear = 1;
    }
    if (pressed(kShiftDown) && gear <= 1) {
        gear = gearCount() - 1;
        reversingGear = -1;
    }
    automaticShifting();
    // This gearbox has its own limiter: at the limit it turns the drive torque round, read from
    // the curve at fixedRpm, and keeps the pedal's brake, where driveThroughLimiter cuts the drive
    // and brakes all wheels.
    if (fixedRpm >= maxRpm - 500) applyDrive(-(driveTorque(gear, fixedRpm) * static_cast<float>(reversingGear)));
    else applyDrive(driveTorque(gear, gasPedal) * static_cast<float>(reversingGear));
}

void VehicleFree::semiAutomaticGearbox() {
    const engine::Input& in = input();
    gasPedal = in.getAxis("GasPedal") * maxRpm;
    const float brakeInput = in.getAxis("BreakPedal");
    const int n = gearCount();
    if (pressed(kShiftUp)) {
        if (gear < n - 2) {
            ++gear;
            reversingGear = 1;
        }
        // Up from reverse gives neutral, and a second press gives gear 1. The increment above
        // stops at n - 2, so it cannot lead into this case.
        if (inReverse()) gear = 0;
    }
    if (pressed(kShiftDown)) {
        // Down from gear 1 or from neutral lands in reverse, as both end at 0 or below. In reverse
        // the gear stays where it is.
        if (!inReverse()) --gear;
        if (gear <= 0) {
            gear = n - 1;
            reversingGear = -1;
        }
    }
    driveThroughLimiter(brakeInput);
}

void VehicleFree::manualGearbox() {
    const engine::Input& in = input();
    gasPedal = in.getAxis("GasPedal") * maxRpm;
    const float brakeInput = in.getAxisRaw("BreakPedal");
    const int n = gearCount();
    // With six ratios, keys 1 to 4 pick the forward gears and key 5 picks reverse. If several are
    // pressed in one step, the last in the list wins.
    for (size_t i = 0; i < m_manual.gearKeys.size(); ++i) {
        const int g = static_cast<int>(i) + 1;
        if (g > n - 1 || !pressed(m_manual.gearKeys[i])) continue;  // past the last gear: no such gear
        gear = g;
        reversingGear = g == n - 1 ? -1 : 1;
    }
    driveThroughLimiter(brakeInput);
}

void VehicleFree::engineSpeed() {
    const float idle = startEngineRpm;
    if (input().getAxisRaw("GasPedal") > 0) {
        const float limit = maxRpm - 500;
        // gasPedal already holds the axis times maxRpm, so maxRpm cancels out and the rise per
        // step is HP times the axis: 100 at full pedal with the defaults.
        const float k = maxRpm != 0 ? HP / maxRpm : 0.0f;
        if (currentRpm < limit) currentRpm += k * gasPedal;
        if (currentRpm > limit) currentRpm -= 50;
    } else {
        if (currentRpm >= idle) currentRpm -= HP;
        if (currentRpm < idle) currentRpm = idle;
    }
}

void VehicleFree::fixedUpdate() {
    if (refused_) return;
    // The gearbox has to run before the rest: it sets gasPedal for engineSpeed and gear for the
    // fixedRpm at the end.
    switch (m_controlType) {
        case ControlType::simple: simpleGearbox(); break;
        case ControlType::automatic: automaticGearbox(); break;
        case ControlType::semi_automatic: semiAutomaticGearbox(); break;
        case ControlType::manual: manualGearbox(); break;
    }
    // Cleared only after the gearbox has looked. A key pressed in frame 10, which has no step, is
    // latched and used by the first step of frame 11; a second step there finds latched_ empty,
    // and consumedFrame_ hides the presses of frame 11 itself.
    latched_.clear();
    consumedFrame_ = time().frameCount();

    engineSpeed();

    const float steer = input().getAxis("Horizontal") * 30.0f;
    for (size_t i = 0; i < 2 && i < whellCols.size(); ++i)
        if (WheelCollider* w = whellCols[i].get()) w->setSteerAngle(steer);

    for (size_t i = 0; i < whellCols.size() && i < whellMeshs.size(); ++i) {
        WheelCollider* w = whellCols[i].get();
        engine::GameObject* mesh = whellMeshs[i].get();
        if (!w || !mesh) continue;
        engine::Vec3 p;
        engine::Quat q;
        w->getWorldPose(p, q);
        mesh->transform().setPosition(p);
        mesh->transform().setRotation(q);
    }

    float speed = body_ ? glm::length(body_->velocity()) : 0.0f;
    // The unit also scales fixedRpm, and with it the shift points and the limiter. At 10 m/s, km/h
    // gives 36 and, with a final drive of 3 and a gear ratio of 2, a fixedRpm of about 1865; mph
    // gives 22 and about 1140.
    switch (m_speedType) {
        case SpeedType::kmh: speed *= 3.6f; break;
        case SpeedType::mph: speed *= 2.2f; break;
        default: break;
    }
    const float ratio = gear >= 0 && gear < gearCount() ? gearRatios[static_cast<size_t>(gear)] : 0.0f;
    fixedRpm = speed * 518.0f / 60.0f * gearRatios[0] * ratio;
}

}  // namespace play
