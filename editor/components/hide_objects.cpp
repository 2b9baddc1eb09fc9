/*
 * Switches the editor screen between building and test play by turning fixed sets of objects on
 * and off. The start requests an advert and sets the building layout; startGame and stopGame then
 * swap the sets. The placement taken at the start is what startGame later checks for a loaded
 * advert.
 */
#include "editor/components/hide_objects.h"

#include "play/object_switch.h"

using play::setActive;

void HideObjects::start() {
    if (ads) {
        interstitialAd = ads->placement(kInterstitialPlacement);
        // Initialisation may finish after this component is gone, so the callback holds a weak
        // handle instead of this.
        ads->initialize([self = engine::Handle<HideObjects>(this)](const platform::ads::InitializationStatus&) {
            HideObjects* me = self.get();
            if (!me) return;  // its screen has ended
            me->log().info("Ads SDK initialized");
            if (me->interstitialAd) me->interstitialAd->load();
        });
    } else {
        log().info("no advertising service is wired into HideObjects: test play shows no advert");
    }
    setActive(GameCamera, false);
    setActive(btnStop, false);
    setActive(btnJump, false);
    setActive(btnSave, false);
    setActive(ObstacleSpawn, false);
}

void HideObjects::startGame() {
    setActive(pnlTop, false);
    setActive(pnlBottom, false);
    setActive(btnBottom, false);
    setActive(MainCamera, false);
    setActive(GameCamera, true);
    setActive(btnStop, true);
    setActive(btnJump, true);
    setActive(btnSave, true);
    setActive(ObstacleSpawn, true);
    // An advert still loading is skipped, not waited for.
    if (interstitialAd && interstitialAd->isLoaded()) interstitialAd->show();
    engine::RenderSettings& look = scene().renderSettings();
    look.fogColor = kFogColor;
    look.fog = true;
}

void HideObjects::stopGame() {
    setActive(pnlTop, true);
    setActive(pnlBottom, true);
    setActive(btnBottom, true);
    setActive(MainCamera, true);
    setActive(GameCamera, false);
    setActive(btnStop, false);
    setActive(btnJump, false);
    setActive(btnSave, false);
    // startGame leaves this one alone, so it is hidden here whatever showed it during play.
    setActive(ui_to_hide, false);
    setActive(ObstacleSpawn, false);
}
