#pragma once
// Stand-ins for screens other parts of the app will bring, so that the catalogue's ways lead
// somewhere: "testplayer" (plays the chosen published game) and "PlayerWorking" (plays the chosen
// saved scene). Each says what it is for and offers a way back.
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

void buildPlayPlaceholder(engine::Scene& scene, AppServices& services);
void buildPlayerWorkingPlaceholder(engine::Scene& scene, AppServices& services);

}  // namespace content
