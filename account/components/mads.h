#pragma once
// Adverts of a screen with a control that shows them: when it starts, it initialises the SDK
// (nothing is done on completion), takes the placement "Interstitial Ad" and shows it if one is
// loaded; OnClickShowGameSceneButton shows it again if one is loaded; OnBannerAdFailedToLoad,
// bound by the screen to the banner placement's load failure, logs "Banner ad failed to load: " +
// the reason. MAds loads nothing itself.
//
// Frame-loop thread only. `ads` is main's (wired by the screen builder).
#include <string>

#include "platform/ads.h"
#include "platform/engine.h"

class MAds : public engine::Component {
public:
    const char* typeName() const override { return "MAds"; }

    platform::ads::Ads* ads = nullptr;  // wiring

    platform::ads::Placement* interstitialAd = nullptr;

    void start() override;
    void OnClickShowGameSceneButton();
    void OnBannerAdFailedToLoad(const std::string& reason);
};
