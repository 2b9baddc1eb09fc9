/*
 * Assembles the car as one object tree: a tagged root with collider and rigid body, coloured
 * shapes for body and cabin, then the driving component and four wheels. Each wheel is a pair of
 * direct children of the root, a collider and a separate visual, and both go into the driving
 * component's lists at the same index.
 */
#include "content/templates/car_template.h"

#include "content/templates/template_parts.h"
#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "platform/runtime_editor.h"
#include "platform/vehicle.h"
#include "play/components/vehicle_free.h"

namespace content {

namespace {

using engine::GameObject;
using engine::PrimitiveType;
using engine::Vec3;
using engine::Vec4;

// Shared by the wheel collider and the tyre shape, so the drawn tyre, 2 * 0.35 = 0.7 across,
// matches the simulated one.
constexpr float kWheelRadius = 0.35f;

}  // namespace

std::unique_ptr<GameObject> carTemplate(std::string name) {
    auto car = GameObject::create(std::move(name));
    car->setTag("Player");
    car->addComponent<platform::runtime_editor::ExposeToEditor>();
    auto& box = car->addComponent<engine::BoxCollider>();
    box.center = {0, 0.1f, 0};
    box.size = {1.8f, 0.6f, 4.0f};
    auto& rb = car->addComponent<engine::RigidBody>();
    rb.setMass(1000);
    // The wheels' visuals are placed from the simulated pose each step: the body shows it too.
    rb.setInterpolation(engine::Interpolation::None);
    shapePart(*car, PrimitiveType::Cube, "Body", {0, 0.1f, 0}, {1.8f, 0.6f, 4.0f}, {0.85f, 0.15f, 0.12f, 1});
    // Rests on the body: the body's top is 0.1 + 0.3 = 0.4, and the cabin's bottom is 0.65 - 0.25
    // = 0.4.
    shapePart(*car, PrimitiveType::Cube, "Cabin", {0, 0.65f, -0.3f}, {1.5f, 0.5f, 2.0f}, {0.2f, 0.25f, 0.32f, 1});

    auto& vf = car->addComponent<play::VehicleFree>();
    vf.m_controlType = play::VehicleFree::ControlType::automatic;
    vf.m_tractionType = play::VehicleFree::TractionType::rear_wheel_drive;
    vf.m_breakType = play::VehicleFree::BreakType::all_whell_drive;
    vf.m_speedType = play::VehicleFree::SpeedType::kmh;
    vf.gearRatios = {3.4f, 3.6f, 2.1f, 1.4f, 1.0f, 3.2f};
    // Keep in step with the torque curve's last key at 7000: half pedal reads it at 3500, between
    // the keys worth 50 and 70.
    vf.maxRpm = 7000;
    vf.startEngineRpm = 800;
    vf.currentRpm = 800;
    vf.HP = 200;
    // The gap to the shift-down speed prevents hunting: at the same road speed, going from ratio
    // 3.6 to 2.1 turns 4500 rpm into 2625, still above 2200.
    vf.nextGearRpm = 4500;
    vf.previousGearRpm = 2200;
    vf.breakPower = 1500;
    // No torque without pedal: the curve is read at the pedal times maxRpm.
    vf.motorTorqGraphic = platform::vehicle::AnimationCurve({{0, 0, 0, 0.03f}, {2000, 50, 0.01f, 0.01f}, {4500, 70, 0, 0}, {7000, 60, -0.004f, 0}});
    vf.m_manual.gearKeys = {engine::Key::Alpha1, engine::Key::Alpha2, engine::Key::Alpha3, engine::Key::Alpha4,
                            engine::Key::Alpha5};

    const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    // Same order as names; +z is the front.
    const Vec3 at[4] = {{-0.85f, -0.1f, 1.35f}, {0.85f, -0.1f, 1.35f}, {-0.85f, -0.1f, -1.35f}, {0.85f, -0.1f, -1.35f}};
    for (int i = 0; i < 4; ++i) {
        GameObject& w = car->addChild(GameObject::create(names[i]));
        w.transform().setLocalPosition(at[i]);
        auto& wc = w.addComponent<platform::vehicle::WheelCollider>();
        wc.setRadius(kWheelRadius);
        wc.setSuspensionDistance(0.3f);
        wc.setSuspensionSpring(35000);
        wc.setSuspensionDamper(4500);
        wc.setFriction(1.5f);
        vf.whellCols.emplace_back(wc);
        GameObject& visual = car->addChild(GameObject::create(std::string(names[i]) + "Mesh"));
        // Starts 0.3 below the collider's origin, the full suspension distance, as if the wheel
        // hung free.
        visual.transform().setLocalPosition(at[i] - Vec3(0, 0.3f, 0));
        // The 90 degree turn about z lays the cylinder's upright axis along x, the axle's
        // direction.
        shapePart(visual, PrimitiveType::Cylinder, "Tyre", {0, 0, 0}, {2 * kWheelRadius, 0.14f, 2 * kWheelRadius},
             {0.08f, 0.08f, 0.08f, 1}, {0, 0, 90});
        shapePart(visual, PrimitiveType::Cube, "Hub", {0, 0, 0}, {0.3f, 0.12f, 0.12f}, {0.8f, 0.8f, 0.8f, 1});
        vf.whellMeshs.emplace_back(visual);
    }
    return car;
}

}  // namespace content
