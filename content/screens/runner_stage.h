#pragma once
// The lane runner's pieces that every screen playing it carries, authored once:
//   "GlobalVariables"  the screen's globals: "CoinCount" (text "0") and "HitObstacl" (0), which the
//                      level's coins and obstacles set and the score keeper reads;
//   "Lanes"            the lanes "LaneL", "LaneM", "LaneR" at x = -1, 0, 1;
//   "StartGround"      the track under the start (z from -10 to 10), the spawner's first segment;
//   "GameCamera"       the play camera, off; the play HUD rides on it, so the HUD shows exactly
//                      while the play camera is on: score and coins at the top, Left, Jump and
//                      Right at the bottom, and over everything the restart panel (off) with the
//                      final score and coins, Restart and, when the screen names one, Exit;
//   "virtualCam"       the rig that follows the runner and moves the play camera;
//   "ObstacleSpawner"  off: the segment spawner (the track segment templates, three at the start)
//                      and the score keeper;
//   "GameContoler"     off: the play controls, which put the mover on the runner player once on;
//   "playerScrp"       off: the player's scripts (arrow keys, swipes; the HUD's buttons call them);
//   "GameController"   the restart handler, which hides the restart panel.
// Screens add their bootstrap, their switch into play and their idle layout around it, and may put
// buttons of their own into the HUD's top left corner (hudTopLeft, room for two of kHudButtonWidth),
// which lies over the restart panel: its buttons stay usable while the game-over card shows.
//
// Screen building only (frame-loop thread, before the screen wakes).
#include <string>

#include "content/app_services.h"
#include "play/components/runner_rig.h"
#include "platform/engine.h"

class ObstacleSpawner;
class RunnerPlayerMovement;
class RunnerControls;
class GameController;

namespace content {

enum class StartGroundPlace {
    WithTheSpawner,  // under the spawner's object: shown once the run starts (the editor)
    Shown,           // a root of its own, shown from the start
    Hidden,          // a root of its own, off until something switches it on (LoadScNew)
};

// What the restart panel's Restart does after GameController.Restart (time scale back to 1, the
// building layout where the screen has one).
enum class RestartThen {
    Continue,      // nothing more: the editor goes back to building and the track stays
    ReloadScreen,  // the play screens start the level afresh, as a player pressing Restart expects
};

struct RunnerStageOptions {
    StartGroundPlace startGround = StartGroundPlace::Shown;
    // The restart panel's Exit opens this screen; empty: no Exit.
    std::string exitScreen;
    RestartThen restartThen = RestartThen::Continue;
};

struct RunnerStage {
    engine::GameObject* startGround = nullptr;
    engine::GameObject* gameCamera = nullptr;
    engine::GameObject* virtualCam = nullptr;
    engine::GameObject* spawnerObject = nullptr;
    ObstacleSpawner* spawner = nullptr;
    RunnerPlayerMovement* scoreKeeper = nullptr;
    engine::GameObject* controls = nullptr;       // "GameContoler"
    engine::GameObject* playerScripts = nullptr;  // "playerScrp"
    RunnerControls* input = nullptr;
    engine::GameObject* hud = nullptr;
    engine::GameObject* hudTopLeft = nullptr;
    engine::GameObject* jumpButton = nullptr;     // "btnJump"
    engine::GameObject* restartPanel = nullptr;
    GameController* controller = nullptr;

    // The rig a runner component drives: the stage's pieces with the screen's edit camera.
    play::RunnerRig rig(engine::GameObject* mainCamera) const;
};

inline constexpr float kHudButtonWidth = 104;

// A button of the HUD's top left corner (Stop, Save, Exit), kHudButtonWidth wide.
engine::Button& hudButton(engine::GameObject& row, const std::string& name, const std::string& caption);

RunnerStage addRunnerStage(engine::Scene& scene, AppServices& services, const RunnerStageOptions& options);

// A ground for the play screens: a collider with its top at y = 0 and a ground grid just under it,
// as in the editor, so rebuilt levels stand where they were built.
void addPlayGround(engine::Scene& scene);

}  // namespace content
