#pragma once
// The editor's switch between the building layout and the lane runner's test play, on the root
// object "GameStart".
//
// When it starts, the play camera, Stop, Jump, Save, the spawner's object, the play controls and
// the player's scripts are switched off. startGame hides the edit panels, switches to the play
// camera, shows Stop, Jump and Save, switches the play controls, the player's scripts and the
// spawner's object on, hands the runner player (the last "RunnerPlayer" placed,
// TemplateSpawnPoint::theplayerpassed) to the spawner and the virtual camera, and logs
// "kajamaa" + the player, "kacoin" + the score keeper's coin label and "Nameu: " + the name of
// every root object. stopGame brings the building layout back (edit panels, edit camera) and hides
// the play camera, Stop, Jump, Save and ui_to_hide; the spawner, the play controls and the
// player's scripts stay on, so the track and the runner carry on behind the editor.
//
// Frame-loop thread only. Every object is a weak handle set by the screen; a missing one is passed
// over, and a missing runner player leaves the spawner and the camera without a target.
#include "platform/engine.h"

class HideObjects_Runner : public engine::Component {
public:
    const char* typeName() const override { return "HideObjects_Runner"; }

    engine::Handle<engine::GameObject> pnlBottom, pnlTop;
    engine::Handle<engine::GameObject> MainCamera, GameCamera;
    engine::Handle<engine::GameObject> btnStop, btnJump, btnSave;
    engine::Handle<engine::GameObject> ObstacleSpawner;
    engine::Handle<engine::GameObject> GameContoler;
    engine::Handle<engine::GameObject> playerScrp;
    engine::Handle<engine::GameObject> virtualCam;
    engine::Handle<engine::GameObject> ui_to_hide;

    void start() override;
    void startGame();
    void stopGame();
};
