#pragma once
// The play screens:
//   "testplayer"         the published game chosen in a grid (RunScene2), played in the lane
//                        runner when it holds a runner player; Back and Exit lead to "GameView";
//   "PlayerWorking"      the saved scene chosen in the list (GamePlayNew), with Play and Stop;
//                        Back leads to the list ("SavedScenes");
//   "runner_template_a"  the lane runner on the built-in level "iladho2" (LoadScNew); Run starts it;
//   "Fighter"            the melee mode on the built-in level "fighter" (PlayGame, EnableFight,
//                        ShowAttackBtn), with the fighters' health and an attack button.
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

// "testplayer" and "PlayerWorking" are named in content/screen_list.h (kPlayScreen,
// kPlayerWorkingScreen), where the catalogue opens them.
inline constexpr const char* kRunnerScreen = "runner_template_a";
inline constexpr const char* kFighterScreen = "Fighter";

void buildTestPlayerScreen(engine::Scene& scene, AppServices& services);
void buildPlayerWorkingScreen(engine::Scene& scene, AppServices& services);
void buildRunnerScreen(engine::Scene& scene, AppServices& services);
void buildFighterScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
