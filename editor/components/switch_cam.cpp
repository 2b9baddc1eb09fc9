/*
 * Gives the camera controller one of three motors, first at start and then by the drop-down's
 * index.
 */
#include "editor/components/switch_cam.h"

namespace ch = platform::character;

// Looked up afresh on each call; null covers both a missing camera object and one without a
// controller.
ch::CameraController* SwitchCam::controller() const {
    engine::GameObject* cam = maincamera.get();
    return cam ? cam->getComponent<ch::CameraController>() : nullptr;
}

void SwitchCam::start() {
    if (ch::CameraController* c = controller()) c->ChangeCameraMotor(FollowCam.get());
}

void SwitchCam::switchcamera() {
    const engine::Dropdown* list = dd.get();
    ch::CameraController* c = controller();
    if (list && c) {
        // Stays null for an index outside 0 to 2, which keeps the current motor.
        const engine::Handle<ch::CameraMotor>* chosen = nullptr;
        switch (list->value()) {
            case 0: chosen = &firstperson; break;
            case 1: chosen = &FollowCam; break;
            case 2: chosen = &Target; break;
            default: break;
        }
        if (chosen) c->ChangeCameraMotor(chosen->get());
    }
    log().info("check switching motor");
}
