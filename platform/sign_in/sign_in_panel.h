#pragma once
// The panel the browser sign-in shows over the active screen while the player signs in in the
// browser: what to do, and a Cancel button ("SignInCancelButton"). It goes with its screen.
// Frame-loop thread only.
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

#include "platform/engine/frame_loop.h"
#include "platform/engine/object.h"

namespace platform::sign_in {

// What the panel offers when the browser did not open: the address to open by hand, and how to
// copy it (none: no Copy button).
struct AddressToOpen {
    std::string url;
    std::function<base::Result<void>(const std::string&)> copyText;
};

// Builds the panel in the active screen (an empty handle when there is none); onCancel runs when
// the player presses Cancel. With an address, the panel says the browser did not open and shows it.
engine::Handle<engine::GameObject> showSignInPanel(engine::Engine& engine, std::function<void()> onCancel,
                                                   std::optional<AddressToOpen> address = std::nullopt);
// Removes the panel if it still stands.
void removeSignInPanel(engine::Engine& engine, const engine::Handle<engine::GameObject>& panel);

}  // namespace platform::sign_in
