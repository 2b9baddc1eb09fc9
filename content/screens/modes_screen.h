#pragma once
// "Modes": the play modes that need no published game and the scene packs (content/play_modes.h),
// one card each with a Play button, in a column that scrolls; reached from the hub's top bar.
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

inline constexpr const char* kModesScreen = "Modes";

void buildModesScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
