#pragma once
// "Modes": the built-in play modes that need no published game (the lane runner on "iladho2",
// the fighter on "fighter") and the scene packs, one card each with a Play button; reached from
// the hub's top bar.
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

inline constexpr const char* kModesScreen = "Modes";

void buildModesScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
