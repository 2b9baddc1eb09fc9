#pragma once
// "ScenePacks", titled "Scene packs": the remote scene pack loader (remotesceneload) waiting for
// a person. Start fetches the pack at the scene pack address (PLOVIK_SCENE_PACK_ADDRESS, else the
// object "new2" of bucket B in the object store's download form), moves the slider and the
// percentage while it arrives, then opens the pack's first scene in its play screen. Back leads
// to "Modes". Widgets: "ScenePackStart", "DownloadProgressSlider", "DownloadProgressTxt",
// "ScenePackLoader" (the component's object).
#include <string>

#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

inline constexpr const char* kScenePacksScreen = "ScenePacks";

// The pack address the screen authors: the setting when it is set, else the media address of
// "new2" in bucket B (no download token: the store serves open reads without one, and the token
// is the store's to give at upload).
std::string scenePackUrl(const engine::Settings& settings, platform::cloud::CloudStore* cloud);

void buildScenePacksScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
