#pragma once
// The catalogue's screens: the hub "runner3" (every game as a two-column grid of tiles, a refresh,
// and the bar to the editor, my games, my saved scenes and the profile), "MyGames", the detail view
// "GameView", the saved-scene list "SavedScenes" and the in-place rebuild "Demo".
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

void buildHubScreen(engine::Scene& scene, AppServices& services);
void buildMyGamesScreen(engine::Scene& scene, AppServices& services);
void buildGameViewScreen(engine::Scene& scene, AppServices& services);
void buildSavedScenesScreen(engine::Scene& scene, AppServices& services);
void buildDemoScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
