/*
 * Puts the objects for looking at a level into a scene. Both camera functions begin with the same
 * tagged object and differ only in how they place it; nothing here looks for an existing object,
 * so a second call adds a second one.
 */
#include "content/screens/level_view.h"

namespace content::level_view {

namespace {

engine::GameObject& skyCamera(engine::Scene& s) {
    engine::GameObject& g = s.createObject("Main Camera");
    g.setTag("MainCamera");
    return g;
}

}  // namespace

engine::GameObject& camera(engine::Scene& s, engine::Vec3 euler, engine::Vec3 lookAt, float distance) {
    engine::GameObject& g = skyCamera(s);
    const engine::Quat view = engine::quatFromEuler(euler);
    g.transform().setRotation(view);
    // Steps back from lookAt against the turned forward vector, so lookAt stays in the middle of
    // the picture. With euler zero, lookAt (0, 0, 0) and distance 20 the camera stands at -20 *
    // kForward.
    g.transform().setPosition(lookAt - (view * engine::kForward) * distance);
    g.addComponent<engine::Camera>().clearFlags = engine::Camera::ClearFlags::Skybox;
    return g;
}

engine::GameObject& cameraAt(engine::Scene& s, engine::Vec3 position, engine::Vec3 euler) {
    engine::GameObject& g = skyCamera(s);
    g.transform().setPosition(position);
    g.transform().setEulerAngles(euler);
    g.addComponent<engine::Camera>().clearFlags = engine::Camera::ClearFlags::Skybox;
    return g;
}

engine::GameObject& light(engine::Scene& s) {
    engine::GameObject& g = s.createObject("Directional Light");
    g.transform().setEulerAngles({50, -30, 0});
    g.addComponent<engine::Light>();
    return g;
}

engine::GameObject& groundGrid(engine::Scene& s) {
    engine::GameObject& g = s.createObject("Ground");
    g.transform().setPosition({0, -0.02f, 0});
    g.addComponent<engine::GroundGrid>();
    return g;
}

}  // namespace content::level_view
