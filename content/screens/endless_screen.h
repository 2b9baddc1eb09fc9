#pragma once
// "Endless": the endless platform runner. A fixed camera behind the player looks down a chain of
// 15 PlatformTile tiles that scrolls towards it (SC_GroundGenerator); the player (EndlessPlayer)
// jumps with Space or a tap and ends the run on an obstacle; Space or a tap starts the run and,
// after a game over, restarts it at once. The messages and the score are the generator's
// immediate labels; the only widgets are Exit (to "Modes", top right) and a line of help.
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

inline constexpr const char* kEndlessScreen = "Endless";

void buildEndlessScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
