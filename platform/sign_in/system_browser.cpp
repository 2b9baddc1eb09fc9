#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/sign_in.h"
#include "platform/sign_in/oauth_messages.h"

namespace platform::sign_in {

namespace {

// SDL hands the address to xdg-open on Linux; without it SDL's own error only says that the
// launch failed, so the absence is named first.
bool onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        std::error_code ec;
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / program, ec)) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace

base::Result<void> SystemBrowser::open(const std::string& url) {
    // Only addresses the sign-in may send the player to reach the system's URL handler, so a
    // document from outside cannot make it start another program.
    if (!isAllowedEndpoint(url)) return base::Error{"the address is neither https nor a loopback address"};
#if defined(__linux__)
    if (!onPath("xdg-open")) return base::Error{"xdg-open, which opens the system browser, is not installed"};
#endif
    if (SDL_OpenURL(url.c_str()) != 0) return base::Error{std::string("cannot open the browser: ") + SDL_GetError()};
    return {};
}

}  // namespace platform::sign_in
