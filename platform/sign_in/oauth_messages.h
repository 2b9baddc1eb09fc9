#pragma once
// The documents the sign-in reads from issuers and the backend, parsed (nlohmann stays in
// oauth_messages.cpp), and the rule for the addresses it may follow. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace platform::sign_in {

// What the sign-in takes from an issuer's discovery document.
struct IssuerEndpoints {
    std::string issuer;
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::string jwksUri;
};

// True for https addresses, and for http on a loopback host (127.0.0.1, [::1], localhost): the only
// places the sign-in sends the player, a code or a verifier to.
bool isAllowedEndpoint(std::string_view url);

// Fails when a member is missing or an endpoint is not allowed.
base::Result<IssuerEndpoints> parseDiscovery(std::string_view json);
// The "id_token" of a token endpoint's reply.
base::Result<std::string> parseTokenReply(std::string_view json);
// The "error" and "error_description" of an OAuth error reply, as one line ("" when none).
std::string oauthErrorText(std::string_view json);
// The "idToken" of the dev issuer's "/dev/token" reply.
base::Result<std::string> parseDevTokenReply(std::string_view json);
// The backend's "/auth/signin" reply: display name and e-mail.
struct SignInReply {
    std::string displayName;
    std::string email;
};
base::Result<SignInReply> parseSignInReply(std::string_view json);
// The "exp" claim of a JWT whose signature someone else has just verified; nullopt when unreadable.
std::optional<std::int64_t> expiryOf(std::string_view token);

}  // namespace platform::sign_in
