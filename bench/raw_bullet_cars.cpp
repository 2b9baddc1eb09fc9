/*
 * Simulates a row of cars whose wheels are rays cast from a box body, not bodies of their own. The
 * constructor ties bodies, vehicles and world together by plain pointers, step() drives the
 * wheels, advances the world and copies the poses out, and the destructor unhooks everything
 * before the members are destroyed.
 */
#include "bench/raw_bullet_cars.h"

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace bench {

namespace {

constexpr float kMass = 1000;
const btVector3 kWheels[4] = {{-0.9f, -0.2f, 1.4f}, {0.9f, -0.2f, 1.4f}, {-0.9f, -0.2f, -1.4f}, {0.9f, -0.2f, -1.4f}};

}  // namespace

// Member order matters: destruction runs backwards, so the vehicles go before the bodies they
// point to, and the world before its solver, broadphase and dispatcher.
struct RawBulletCars::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape groundShape{btVector3(200, 0.5f, 200)};
    btBoxShape bodyShape{btVector3(1, 0.25f, 2)};
    std::unique_ptr<btRigidBody> ground;
    btDefaultVehicleRaycaster raycaster{&world};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> cars;
    std::vector<btTransform> poses;
};

RawBulletCars::RawBulletCars(int count) : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.world.setGravity(btVector3(0, -9.81f, 0));
    // Mass 0 makes the body static. Box shapes take half extents, so a centre at -0.5 puts the top
    // at 0.
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &s.groundShape);
    groundInfo.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0));
    s.ground = std::make_unique<btRigidBody>(groundInfo);
    s.world.addRigidBody(s.ground.get());
    btVector3 inertia;
    s.bodyShape.calculateLocalInertia(kMass, inertia);
    for (int i = 0; i < count; ++i) {
        btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &s.bodyShape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(carX(i), 1, 0));
        auto body = std::make_unique<btRigidBody>(info);
        // Keeps Bullet from putting a resting car to sleep, as a sleeping body would not answer
        // the motor.
        body->setActivationState(DISABLE_DEACTIVATION);
        s.world.addRigidBody(body.get());
        btRaycastVehicle::btVehicleTuning tuning;
        auto car = std::make_unique<btRaycastVehicle>(tuning, body.get(), &s.raycaster);
        // Right is x, up is y and forward is z.
        car->setCoordinateSystem(0, 1, 2);
        for (const btVector3& at : kWheels) {
            btWheelInfo& w = car->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, kCarWheelRadius, tuning, false);
            // Bullet multiplies the suspension force by the body's mass, so spring and damper are
            // divided by it: 35000 / 1000 = 35.
            w.m_suspensionStiffness = 35000 / kMass;
            w.m_wheelsDampingCompression = w.m_wheelsDampingRelaxation = 4500 / kMass;
            w.m_maxSuspensionForce = 1e9f;
            // In centimetres, so this equals the 0.3 rest length.
            w.m_maxSuspensionTravelCm = 30;
            w.m_frictionSlip = 2;
        }
        s.world.addAction(car.get());
        s.bodies.push_back(std::move(body));
        s.cars.push_back(std::move(car));
    }
    // Five poses a car: the body, then its four wheels.
    s.poses.resize(s.cars.size() * 5);
}

RawBulletCars::~RawBulletCars() {
    for (auto& c : impl_->cars) impl_->world.removeAction(c.get());
    for (auto& b : impl_->bodies) impl_->world.removeRigidBody(b.get());
    impl_->world.removeRigidBody(impl_->ground.get());
}

void RawBulletCars::step() {
    Impl& s = *impl_;
    // Torque over radius gives the force at the rim, 300 / 0.35 or about 857 newtons a wheel.
    for (auto& c : s.cars)
        for (int w = 0; w < 4; ++w) c->applyEngineForce(kCarMotorTorque / kCarWheelRadius, w);
    // Zero substeps makes Bullet take one step of exactly the given time.
    s.world.stepSimulation(0.02f, 0, 0.02f);
    size_t k = 0;
    for (size_t i = 0; i < s.cars.size(); ++i) {
        s.poses[k++] = s.bodies[i]->getWorldTransform();
        for (int w = 0; w < 4; ++w) {
            // Refreshes the wheel's pose from the body's current one, not the interpolated one,
            // before it is read.
            s.cars[i]->updateWheelTransform(w, false);
            s.poses[k++] = s.cars[i]->getWheelTransformWS(w);
        }
    }
}

float RawBulletCars::distanceSum() const {
    float sum = 0;
    for (const auto& b : impl_->bodies) sum += b->getWorldTransform().getOrigin().z();
    return sum;
}

}  // namespace bench
