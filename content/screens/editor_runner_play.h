#pragma once
// The editor's test play of the lane runner, authored on the editor screen: a Play button on the
// editor's panel; the runner's stage (content/screens/runner_stage.h) with the start of the track under
// the spawner, so it shows once a run begins; Stop and Save in the play HUD's corner; and the root
// object "GameStart" with the switch between the building layout and test play
// (HideObjects_Runner), which plays the "RunnerPlayer" placed last; without one Play only says so.
//
// While the play camera is on, the editor kit's objects (the scene view, its handles and the tap
// selection) rest, so a swipe steers the runner instead of turning the hidden edit camera, and no
// handles are drawn around the running player.
//
// The switch is one: HideObjects_Runner, which Play, Stop, the game-over Restart and the screen's
// start (ReadWriteEnable) all call, leaves the layouts to HideObjects beside it (the advert that
// may show at Play, and the blue fog of test play). The play camera carries the character
// framework's camera controller, which alone places it: the HUD's drop-down "CameraView" picks
// its motor (SwitchCam: first person, follow, keep in sight; follow at the start), and every
// motor is about the runner the rig follows. In the HUD's second row, under Stop and Save, the
// drop-down with a tip under it that shows when a run starts (an action of the framework, after
// HideAllItems hid it at the start) until a view is chosen; at the right "btnClearView" hides the
// pad and the tip for five seconds (HideManyItems' pause), then brings the pad back.
//
// Screen building only.
#include <vector>

#include "content/app_services.h"
#include "platform/engine.h"

class LocalLevelSave;

namespace content {

// What Play shows (as a toast) while no runner has been dragged into the level.
inline constexpr const char* kNoRunnerToast = "Drag the RunnerPlayer template into the level to play it";

struct EditorRunnerWiring {
    // The edit panels, hidden in test play: the editor's panel (its canvas, which holds the top bar,
    // the toolbar, the inventory and the publishing row) and its bottom panel of templates.
    engine::GameObject& pnlTop;
    engine::GameObject& pnlBottom;
    engine::GameObject& mainCamera;  // the edit camera
    LocalLevelSave* localSave;       // what Save in the play HUD does
    std::vector<engine::GameObject*> restWhilePlaying;
    engine::GameObject* btnBottom = nullptr;  // the bottom panel's toggle, hidden in test play
};

void addRunnerTestPlay(engine::Scene& scene, AppServices& services, const EditorRunnerWiring& editor);

}  // namespace content
