#pragma once
// Who may write to the cloud service: everyone, or only requests with a verified ID token.
// Any thread; the verifier is borrowed and must outlive this object.
#include <optional>

#include "server/auth/identity.h"
#include "server/http_types.h"

namespace server::cloud {

class WriteAccess {
public:
    WriteAccess(bool signedInOnly, const server::TokenVerifier* verifier)
        : signedInOnly_(signedInOnly), verifier_(verifier) {}

    // nullopt when the request may write, else the 401 response to send.
    std::optional<server::Response> refuse(const server::Request& request) const;

private:
    bool signedInOnly_;
    const server::TokenVerifier* verifier_;
};

}  // namespace server::cloud
