#pragma once
// The widgets of house adverts, built in a screen: the interstitial's full-screen panel and the
// banner's strip. Frame-loop thread only.
#include <functional>

#include "platform/ads.h"
#include "platform/engine/scene.h"

namespace platform::ads {

// Root object names, fixed: scripts and tests find the panels by them.
inline constexpr const char* kInterstitialPanelName = "Interstitial Ad";
inline constexpr const char* kBannerName = "Banner Ad";
inline constexpr const char* kCloseButtonName = "AdCloseButton";

// The interstitial: a backdrop that takes every press, a headline, the game's thumbnail and name,
// and a close button that calls onClose. Drawn above every other canvas.
engine::GameObject& buildInterstitialPanel(engine::Scene& scene, const HouseAdvert& advert, std::function<void()> onClose);

// The banner's strip at the screen's top or bottom edge, inactive and empty until filled.
engine::GameObject& buildBannerStrip(engine::Scene& scene, BannerPosition position);
// Puts the advert into a strip built by buildBannerStrip and shows it.
void fillBannerStrip(engine::GameObject& strip, const HouseAdvert& advert);

}  // namespace platform::ads
