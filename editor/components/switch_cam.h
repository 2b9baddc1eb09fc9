#pragma once
// Picks the camera view from a drop-down list. When it starts, the camera controller on
// maincamera gets FollowCam as its current motor. switchcamera (bound to the drop-down's change by
// the screen) reads the drop-down's index: 0 selects firstperson, 1 FollowCam, 2 Target, and the
// selected motor becomes the controller's current one; any other index changes nothing. Either
// way it logs "check switching motor".
//
// Frame-loop thread only. Every field is a weak handle set by the screen; without the controller
// or the drop-down nothing is switched (the line is still logged).
#include "platform/character.h"
#include "platform/engine.h"

class SwitchCam : public engine::Component {
public:
    const char* typeName() const override { return "SwitchCam"; }

    engine::Handle<platform::character::CameraMotor> firstperson, FollowCam, Target;
    engine::Handle<engine::GameObject> maincamera;  // carries the CameraController
    engine::Handle<engine::Dropdown> dd;

    void start() override;
    void switchcamera();

private:
    platform::character::CameraController* controller() const;
};
