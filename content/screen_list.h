#pragma once
// The screens of the app in build order (build index = position in this list). Later screens are
// added here; the first is the one the app opens.
#include "content/app_services.h"
#include "platform/engine/screens.h"

namespace content {

inline constexpr const char* kBootScreen = "Boot";

void registerScreens(engine::ScreenRegistry& registry, AppServices& services);

}  // namespace content
