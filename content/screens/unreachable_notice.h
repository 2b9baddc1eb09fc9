#pragma once
// What the loading screen and the hub show when the game server cannot be reached: a card "Can't
// reach the game server" with Retry and "Play offline", instead of a spinner that turns for
// nothing and an empty hub that says "No games yet".
//
// UnreachableNotice shows its card, and hides the widgets it stands in for, once the screen's
// BackendProbe has found the backend unreachable. It acts in lateUpdate, before the frame is drawn.
// Frame-loop thread only; every field is a weak handle set by the screen layout.
#include <functional>
#include <string>
#include <vector>

#include "content/screens/backend_probe.h"
#include "platform/engine.h"

namespace content {

class UnreachableNotice : public engine::Component {
public:
    const char* typeName() const override { return "UnreachableNotice"; }
    engine::Handle<BackendProbe> probe;
    engine::Handle<engine::GameObject> card;
    std::vector<engine::Handle<engine::GameObject>> hideWhileShown;

    void lateUpdate() override;
    bool showing() const;
};

// The card's texts, fixed here so that tests and scripts find them.
inline constexpr const char* kUnreachableTitle = "Can't reach the game server";
inline constexpr const char* kRetryButton = "RetryButton";
inline constexpr const char* kPlayOfflineButton = "PlayOfflineButton";

// Builds the card (hidden, over what lies under it) on canvas with the probe's notice, and wires
// Retry to open retryScreen and "Play offline" to playOffline, which is given the notice. Returns
// the notice; the caller adds what the card hides to its hideWhileShown.
UnreachableNotice& unreachableCard(engine::GameObject& canvas, BackendProbe& probe, const std::string& line,
                                   const std::string& retryScreen,
                                   std::function<void(UnreachableNotice&)> playOffline);

}  // namespace content
