#pragma once
// The camera that pointer and touch tests look through: tagged "MainCamera", so that Camera::main
// finds it, standing on the z axis and looking along +z.
#include "platform/engine/render_components.h"

namespace testsupport {

inline engine::Camera& addMainCamera(engine::Scene& scene, engine::Vec3 position = engine::Vec3(0, 0, -10)) {
    engine::GameObject& object = scene.createObject("Main Camera");
    object.setTag("MainCamera");
    object.transform().setPosition(position);
    return object.addComponent<engine::Camera>();
}

}  // namespace testsupport
