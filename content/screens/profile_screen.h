#pragma once
// The account screen "profile": the stored account (Profile), a banner and interstitial adverts
// (ShowAdsx and MAds), and Back, which shows a loaded interstitial and returns to the editor.
#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

inline constexpr const char* kProfileScreen = "profile";
// What the account label says until Profile finds an account.
inline constexpr const char* kProfileDefaultText = "You are not signed in yet.";

void buildProfileScreen(engine::Scene& scene, AppServices& services);

}  // namespace content
