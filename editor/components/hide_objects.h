#pragma once
// The editor's layouts, building and test play, and the advert that comes with test play.
//
// When it starts: takes the placement "Interstitial Ad" (interstitialAd), initialises the
// advertising SDK, whose completion logs "Ads SDK initialized" and asks the placement for an
// advert, and hides GameCamera, btnStop, btnJump, btnSave and ObstacleSpawn: the building layout,
// with the edit panels as authored.
// startGame: hides pnlTop, pnlBottom, btnBottom and MainCamera; shows GameCamera, btnStop,
// btnJump, btnSave and ObstacleSpawn; shows the interstitial if one has loaded (nothing else
// otherwise); then the screen's fog turns pure blue and on.
// stopGame: shows pnlTop, pnlBottom, btnBottom and MainCamera; hides GameCamera, btnStop, btnJump,
// btnSave, ui_to_hide and ObstacleSpawn. The fog stays on until the screen ends.
// stopRCC does nothing.
//
// In the editor this is the layout half of the one test-play switch, HideObjects_Runner on
// "GameStart" (play/components/hide_objects_runner.h): the runner calls startGame and stopGame
// and runs the level itself, so every way into and out of test play (Play, Stop, the game-over
// Restart, the screen's start) switches the layout the same way.
//
// Frame-loop thread only. Every object is a weak handle set by the screen (a missing one is passed
// over); `ads` is main's, and the placement pointer is valid while it lives.
#include "platform/ads.h"
#include "platform/engine.h"

class HideObjects : public engine::Component {
public:
    const char* typeName() const override { return "HideObjects"; }
    static constexpr const char* kInterstitialPlacement = "Interstitial Ad";
    static inline const engine::Vec4 kFogColor{0, 0, 1, 1};  // pure blue

    engine::Handle<engine::GameObject> pnlTop, pnlBottom, btnBottom;
    engine::Handle<engine::GameObject> MainCamera, GameCamera;
    engine::Handle<engine::GameObject> btnStop, btnJump, btnSave;
    engine::Handle<engine::GameObject> ObstacleSpawn;
    engine::Handle<engine::GameObject> ui_to_hide;
    platform::ads::Ads* ads = nullptr;  // wiring
    platform::ads::Placement* interstitialAd = nullptr;

    void start() override;
    void startGame();
    void stopGame();
    void stopRCC() {}
};
