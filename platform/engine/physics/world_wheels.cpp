// Wheels: every body with wheel links below it gets one Bullet raycast vehicle, rebuilt whenever
// a wheel or a body comes or goes (the wheels' turn so far is kept across a rebuild).
#include <algorithm>
#include <cmath>

#include "platform/engine/physics/wheel_link.h"
#include "platform/engine/physics/world_state.h"

namespace engine::detail {

namespace {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kTwoPi = 6.283185307179586f;

// Suspension rays hit what a wheel can stand on: not the car itself, not triggers.
class WheelRaycaster final : public btVehicleRaycaster {
public:
    WheelRaycaster(btDynamicsWorld& world, const btCollisionObject& chassis) : world_(world), chassis_(chassis) {
        fixed_.setMassProps(0, btVector3(0, 0, 0));
    }

    // Fills the result only on a hit; on a miss it returns nullptr and leaves the result
    // untouched. The fraction runs from 0 at the ray's start to 1 at its end.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject& self)
                : ClosestRayResultCallback(a, b), self_(self) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == &self_ || !o->hasContactResponse()) return false;
                return ClosestRayResultCallback::needsCollision(proxy);
            }
            const btCollisionObject& self_;
        } cb(from, to, chassis_);
        world_.rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        // Bullet's vehicle takes the answer for the rigid body it stands on (its friction reads the
        // ground's velocity): a body is itself, anything static stands in as one fixed body.
        if (btRigidBody* body = btRigidBody::upcast(const_cast<btCollisionObject*>(cb.m_collisionObject)))
            return body;
        return &fixed_;
    }

private:
    btDynamicsWorld& world_;
    const btCollisionObject& chassis_;
    // Lives as long as the raycaster, because castRay hands out its address.
    btRigidBody fixed_{0, nullptr, nullptr};
};

}  // namespace

// Only records the wheel; the next prepareWheels puts it on a vehicle. Adding a wheel twice
// changes nothing.
void WorldState::addWheel(WheelLink& w) {
    if (w.inWorld) return;
    w.inWorld = true;
    w.seq = nextWheelSeq++;
    w.simulated = false;
    wheels.push_back(&w);
    wheelsChanged = true;
}

// Bullet cannot drop a single wheel, so its vehicle keeps the old wheel count until prepareWheels
// rebuilds it. Until then the indexes of the wheel list and of Bullet's wheels disagree, so
// prepareWheels has to run before the next readWheels.
void WorldState::removeWheel(WheelLink& w) {
    if (!w.inWorld) return;
    w.inWorld = false;
    w.simulated = false;
    wheels.erase(std::remove(wheels.begin(), wheels.end(), &w), wheels.end());
    pendingWheels.erase(std::remove(pendingWheels.begin(), pendingWheels.end(), &w), pendingWheels.end());
    for (auto& v : vehicles) v->wheels.erase(std::remove(v->wheels.begin(), v->wheels.end(), &w), v->wheels.end());
    wheelsChanged = true;
}

void WorldState::dropVehicleOf(BodyEntry& b) {
    for (auto it = vehicles.begin(); it != vehicles.end(); ++it) {
        if ((*it)->body != &b) continue;
        // The world holds a plain pointer to the vehicle, so it must let go before the erase below
        // frees it.
        world.removeAction((*it)->vehicle.get());
        for (WheelLink* w : (*it)->wheels) w->simulated = false;
        vehicles.erase(it);
        // The wheels stay in the joined list, and this flag makes the next prepareWheels try to
        // attach them again.
        wheelsChanged = true;
        return;
    }
}

bool WorldState::attachWheel(WheelLink& w) {
    w.simulated = false;
    BodyEntry* b = w.object ? bodyFor(*w.object) : nullptr;
    // A body still held out of the world (made while completions were handed over) or kinematic
    // takes its wheels later.
    if (!b || !b->inWorld || b->body->isKinematic()) return false;
    auto v = std::find_if(vehicles.begin(), vehicles.end(), [&](const auto& e) { return e->body == b; });
    if (v == vehicles.end()) {
        auto e = std::make_unique<VehicleEntry>();
        e->body = b;
        e->raycaster = std::make_unique<WheelRaycaster>(world, *b->rb);
        btRaycastVehicle::btVehicleTuning tuning;
        e->vehicle = std::make_unique<btRaycastVehicle>(tuning, b->rb.get(), e->raycaster.get());
        // Axis indexes: x is right, y is up, z is forward.
        e->vehicle->setCoordinateSystem(0, 1, 2);
        b->rb->setActivationState(DISABLE_DEACTIVATION);
        world.addAction(e->vehicle.get());
        vehicles.push_back(std::move(e));
        // The push may have moved the vector's storage, so the iterator is taken afresh.
        v = vehicles.end() - 1;
    }
    VehicleEntry& e = **v;
    // The wheel's world position in the body's own space: with an unturned body at (0, 1, 0), a
    // wheel at (1, 1, 2) gets (1, 0, 2). The wheel object's rotation is ignored.
    const btTransform local = b->rb->getWorldTransform().inverse() *
                              btTransform(btQuaternion::getIdentity(), toBt(w.object->transform().position()));
    btRaycastVehicle::btVehicleTuning tuning;
    // The ray goes down the body's y axis for suspension distance plus radius: 0.3 and 0.4 reach
    // 0.7 below the wheel's position. The default tuning doesn't matter, since prepareWheels
    // overwrites those values before each step.
    btWheelInfo& info = e.vehicle->addWheel(local.getOrigin(), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                            w.suspensionDistance, w.radius, tuning, false);
    info.m_rotation = w.spinAngle;
    // Must follow each Bullet addWheel, so that index i means the same wheel in both lists.
    e.wheels.push_back(&w);
    return true;
}

void WorldState::prepareWheels(float dt) {
    if (wheelsChanged) {
        wheelsChanged = false;
        // Actions leave the world before the vehicles behind them are freed.
        for (auto& v : vehicles) world.removeAction(v->vehicle.get());
        vehicles.clear();
        pendingWheels = wheels;
    }
    // The predicate does the attaching: wheels that find a vehicle leave the list, the rest are
    // tried again next step.
    if (!pendingWheels.empty())
        pendingWheels.erase(std::remove_if(pendingWheels.begin(), pendingWheels.end(),
                                           [&](WheelLink* w) { return attachWheel(*w); }),
                            pendingWheels.end());
    for (auto& v : vehicles) {
        btRaycastVehicle& car = *v->vehicle;
        const float mass = v->body->body->mass();
        bool commanded = false;
        for (int i = 0; i < car.getNumWheels(); ++i) {
            const WheelLink& w = *v->wheels[static_cast<size_t>(i)];
            btWheelInfo& info = car.getWheelInfo(i);
            // Bullet's suspension works per kilogram of the car; ours in newtons, as wheels are set.
            info.m_suspensionStiffness = w.spring / mass;
            // Bullet multiplies by the car's mass again: a damper of 4200 on 1400 kg is passed as
            // 3 and acts as 4200.
            info.m_wheelsDampingCompression = w.damper / mass;
            info.m_wheelsDampingRelaxation = w.damper / mass;
            info.m_maxSuspensionForce = 1e9f;
            // Bullet wants centimetres: 0.3 becomes 30, which lets the suspension length range
            // from 0 to 0.6 around its rest length.
            info.m_maxSuspensionTravelCm = w.suspensionDistance * 100.0f;
            info.m_suspensionRestLength1 = w.suspensionDistance;
            info.m_wheelsRadius = w.radius;
            info.m_frictionSlip = w.friction;
            // The floor keeps a zero radius from dividing by zero. Torque over radius is force at
            // the rim: 300 at 0.3 gives 1000, and as a brake with a dt of 0.02 an impulse of 20.
            const float r = std::max(w.radius, 1e-3f);
            car.applyEngineForce(w.motorTorque / r, i);
            // Bullet's brake is the largest rolling impulse per step.
            car.setBrake(std::max(w.brakeTorque, 0.0f) / r * dt, i);
            car.setSteeringValue(w.steerAngle * kDegToRad, i);
            commanded |= w.motorTorque != 0 || w.brakeTorque != 0 || w.steerAngle != 0;
        }
        if (commanded) v->body->rb->activate(true);
    }
}

// Must follow the step that prepareWheels prepared, with the same dt.
void WorldState::readWheels(float dt) {
    for (auto& v : vehicles) {
        btRaycastVehicle& car = *v->vehicle;
        const btQuaternion chassis = v->body->rb->getWorldTransform().getRotation();
        for (int i = 0; i < car.getNumWheels(); ++i) {
            WheelLink& w = *v->wheels[static_cast<size_t>(i)];
            const btWheelInfo& info = car.getWheelInfo(i);
            // Read before the transform update, which clears it.
            w.grounded = info.m_raycastInfo.m_isInContact;
            car.updateWheelTransform(i, false);
            w.simulated = true;
            w.worldPosition = fromBt(car.getWheelTransformWS(i).getOrigin());
            // Keeps the angle within one turn, sign included: 7.0 becomes about 0.717. A rebuild
            // starts the new wheel from this value.
            w.spinAngle = std::fmod(info.m_rotation, kTwoPi);
            // Radians turned in the step, as turns per minute: 0.2 in 0.02 s is 10 rad/s, about
            // 95.5 rpm.
            w.rpm = dt > 0 ? info.m_deltaRotation / dt * 60.0f / kTwoPi : 0.0f;
            const Quat steer = glm::angleAxis(w.steerAngle * kDegToRad, Vec3(0, 1, 0));
            const Quat spin = glm::angleAxis(w.spinAngle, Vec3(1, 0, 0));
            // Applied right to left: spin about the axle, then steering about y, then the chassis
            // rotation. Swapping the first two would tilt the steering axis with the spin.
            w.worldRotation = glm::normalize(fromBt(chassis) * steer * spin);
        }
    }
}

}  // namespace engine::detail
