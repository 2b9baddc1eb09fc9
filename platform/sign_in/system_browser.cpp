#include <SDL.h>

#include "platform/sign_in.h"
#include "platform/sign_in/oauth_messages.h"

namespace platform::sign_in {

base::Result<void> SystemBrowser::open(const std::string& url) {
    // Only addresses the sign-in may send the player to reach the system's URL handler, so a
    // document from outside cannot make it start another program.
    if (!isAllowedEndpoint(url)) return base::Error{"the address is neither https nor a loopback address"};
    if (SDL_OpenURL(url.c_str()) != 0) return base::Error{std::string("cannot open the browser: ") + SDL_GetError()};
    return {};
}

}  // namespace platform::sign_in
