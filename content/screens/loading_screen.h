#pragma once
// The loading screens: the app's first screen, which fetches the published games (the first 20)
// with LoadingScene, and "LoadingAll", which the hub's refresh opens to fetch every game with
// LoadingScene2. Both show the app's name, a spinner, the loader's progress bar and label, and
// move on to the hub by themselves.
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

void buildLoadingScreen(engine::Scene& scene, AppServices& services);
void buildLoadingAllScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
