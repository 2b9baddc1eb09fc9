/*
 * Looks up both placements and starts their loading, the banner directly and the interstitial from
 * the initialisation callback.
 */
#include "account/components/show_adsx.h"

void ShowAdsx::start() {
    if (!ads) {
        log().error("no advertising service is wired into ShowAdsx");
        return;
    }
    // Taken before initialize() so that the callback finds the pointer set, however soon it runs.
    interstitialAd = ads->placement(kInterstitialPlacement);
    ads->initialize([self = engine::Handle<ShowAdsx>(this)](const platform::ads::InitializationStatus&) {
        ShowAdsx* me = self.get();
        if (!me) return;  // its screen has ended
        me->log().info("Ads SDK initialized");
        if (me->interstitialAd) me->interstitialAd->load();
    });
    bannerAd = ads->placement(kBannerPlacement);
    if (bannerAd) bannerAd->load();
    if (interstitialAd) interstitialAd->show();
}
