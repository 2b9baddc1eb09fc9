#include <chrono>

#include "platform/sign_in.h"

namespace platform::sign_in {

void Session::signedIn(std::string email, std::string idToken, std::int64_t expiresAt) {
    email_ = std::move(email);
    idToken_ = std::move(idToken);
    expiresAt_ = expiresAt;
    for (const auto& fn : listeners_) fn(idToken_);
}

std::string Session::idToken() const {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return expiresAt_ > now ? idToken_ : std::string();
}

}  // namespace platform::sign_in
