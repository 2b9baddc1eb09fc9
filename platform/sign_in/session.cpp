/*
 * Keeps the latest accepted sign-in, storing it before the listeners hear of it in list order.
 */
#include "platform/sign_in.h"

#include "base/wall_clock.h"

namespace platform::sign_in {

void Session::signedIn(std::string email, std::string idToken, std::int64_t expiresAt) {
    email_ = std::move(email);
    idToken_ = std::move(idToken);
    expiresAt_ = expiresAt;
    for (const auto& fn : listeners_) fn(idToken_);
}

std::string Session::idToken() const {
    // With an expiry of 1000 the token is returned at second 999 and is empty from 1000 on.
    return expiresAt_ > base::unixSeconds() ? idToken_ : std::string();
}

}  // namespace platform::sign_in
