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
// every root object. With a TestPlayLevel (`level`) the run plays on its copy of the level: the
// player handed on is the copy of the runner player. stopGame brings the building layout back
// (edit panels, edit camera), hides the play camera, Stop, Jump, Save and ui_to_hide, switches the
// spawner's object, the play controls and the player's scripts off, clears the track (the next
// Play builds it afresh), sets the time scale back to 1 and the global "HitObstacl" to 0, and has
// `level` bring the level back as it was at Play. A stop without a run going on only sets the
// layout (and the clock) again.
//
// One switch: with `layout` set (the editor's HideObjects, editor/components/hide_objects.h) the
// building and test-play layouts are that component's: start, startGame and stopGame leave the
// edit panels, the cameras and the buttons to it (its tables, its advert, its fog) and do only the
// run (the spawner's object, the play controls, the player's scripts, the runner, the level's
// copy). Play, Stop, the game-over Restart and the screen's start all come here.
//
// Frame-loop thread only. Every object is a weak handle set by the screen; a missing one is passed
// over, and a missing runner player leaves the spawner and the camera without a target.
#include "play/components/runner_rig.h"
#include "platform/engine.h"

class TestPlayLevel;
class HideObjects;

class HideObjects_Runner : public engine::Component {
public:
    const char* typeName() const override { return "HideObjects_Runner"; }

    engine::Handle<engine::GameObject> pnlBottom, pnlTop;
    engine::Handle<engine::GameObject> btnStop, btnJump, btnSave;
    engine::Handle<engine::GameObject> ui_to_hide;
    play::RunnerRig rig;  // the cameras, the track, the controls, the player's scripts
    engine::Handle<TestPlayLevel> level;  // optional: what keeps the level out of the run
    engine::Handle<HideObjects> layout;   // optional: the layouts' switch

    void start() override;
    void startGame();
    void stopGame();
};
