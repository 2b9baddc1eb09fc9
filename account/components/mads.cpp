/*
 * Start-up looks the interstitial up under ShowAdsx's placement name and keeps the pointer, which
 * later presses reuse; while it is null, a press does nothing.
 */
#include "account/components/mads.h"

#include "account/components/show_adsx.h"

void MAds::start() {
    if (!ads) {
        log().error("no advertising service is wired into MAds");
        return;
    }
    ads->initialize({});
    interstitialAd = ads->placement(ShowAdsx::kInterstitialPlacement);
    if (interstitialAd) interstitialAd->show();
}

void MAds::OnClickShowGameSceneButton() {
    if (interstitialAd) interstitialAd->show();
}

void MAds::OnBannerAdFailedToLoad(const std::string& reason) { log().info("Banner ad failed to load: " + reason); }
