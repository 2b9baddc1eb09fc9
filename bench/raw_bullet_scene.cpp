/*
 * Lays out boxes in staggered levels and lets Bullet drop them onto a fixed slab. The world keeps
 * only raw pointers, so Impl owns the ground and the bodies, and the destructor unregisters them
 * before they are freed. step() copies the body transforms into poses, and heightSum() reads only
 * those copies, so it needs a step() first.
 */
#include "bench/raw_bullet_scene.h"

#include <btBulletDynamicsCommon.h>

namespace bench {

std::vector<BoxPlacement> fallingBoxes(int count) {
    std::vector<BoxPlacement> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A level is 10 x 10 boxes: i = 257 gives column 57, level 2, offset 0.1, hence x = 3.6, y
        // = 3.8, z = 0.4.
        const int column = i % 100;
        const int level = i / 100;
        const float offset = 0.1f * static_cast<float>(level % 3) - 0.1f;
        out.push_back({-7.0f + 1.5f * static_cast<float>(column % 10) + offset, 1.0f + 1.4f * static_cast<float>(level),
                       -7.0f + 1.5f * static_cast<float>(column / 10) - offset});
    }
    return out;
}

struct RawBulletScene::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape groundShape{btVector3(10, 0.5f, 10)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btCollisionObject> ground;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    std::vector<btTransform> poses;
};

RawBulletScene::RawBulletScene(const std::vector<BoxPlacement>& placements) : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.world.setGravity(btVector3(0, -9.81f, 0));
    s.ground = std::make_unique<btCollisionObject>();
    s.ground->setCollisionShape(&s.groundShape);
    s.ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    // The mask leaves out the static group, so the ground pairs with the boxes but not with other
    // static objects.
    s.world.addCollisionObject(s.ground.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    btVector3 inertia;
    // One inertia serves every box, as all share this shape and mass 1.
    s.boxShape.calculateLocalInertia(1, inertia);
    for (const BoxPlacement& p : placements) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &s.boxShape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
        auto body = std::make_unique<btRigidBody>(info);
        s.world.addRigidBody(body.get());
        s.boxes.push_back(std::move(body));
    }
    s.poses.resize(s.boxes.size());
}

RawBulletScene::~RawBulletScene() {
    // Impl's members die in reverse order, bodies before world, so the world must drop its
    // pointers here.
    for (auto& b : impl_->boxes) impl_->world.removeRigidBody(b.get());
    impl_->world.removeCollisionObject(impl_->ground.get());
}

void RawBulletScene::step() {
    // With zero substeps Bullet advances once by the full 0.02 s, without accumulating or
    // interpolating time.
    impl_->world.stepSimulation(0.02f, 0, 0.02f);
    for (size_t i = 0; i < impl_->boxes.size(); ++i) impl_->poses[i] = impl_->boxes[i]->getWorldTransform();
}

float RawBulletScene::heightSum() const {
    float sum = 0;
    for (const btTransform& t : impl_->poses) sum += t.getOrigin().y();
    return sum;
}

}  // namespace bench
