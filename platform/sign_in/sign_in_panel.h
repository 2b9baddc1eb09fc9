#pragma once
// The panel the browser sign-in shows over the active screen while the player signs in in the
// browser: what to do, and a Cancel button ("SignInCancelButton"). It goes with its screen.
// Frame-loop thread only.
#include <functional>

#include "platform/engine/frame_loop.h"
#include "platform/engine/object.h"

namespace platform::sign_in {

// Builds the panel in the active screen (an empty handle when there is none); onCancel runs when
// the player presses Cancel.
engine::Handle<engine::GameObject> showSignInPanel(engine::Engine& engine, std::function<void()> onCancel);
// Removes the panel if it still stands.
void removeSignInPanel(engine::Engine& engine, const engine::Handle<engine::GameObject>& panel);

}  // namespace platform::sign_in
