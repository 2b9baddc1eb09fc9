#pragma once
// Adverts of a screen that starts with them: when it starts, it takes the placement
// "Interstitial Ad", initialises the SDK (once that completes: "Ads SDK initialized" and the
// interstitial loads), takes "Banner Ad" and loads it at once (it displays itself once loaded),
// and shows the interstitial if one is loaded already. Its per-frame step and ShowInterstitial do
// nothing.
//
// Frame-loop thread only. `ads` is main's (wired by the screen builder); the placement pointers
// are valid while it lives.
#include "platform/ads.h"
#include "platform/engine.h"

class ShowAdsx : public engine::Component {
public:
    const char* typeName() const override { return "ShowAdsx"; }

    static constexpr const char* kInterstitialPlacement = "Interstitial Ad";
    static constexpr const char* kBannerPlacement = "Banner Ad";

    platform::ads::Ads* ads = nullptr;  // wiring

    platform::ads::Placement* interstitialAd = nullptr;
    platform::ads::Placement* bannerAd = nullptr;

    void start() override;
    void ShowInterstitial() {}
};
