#pragma once
// Who may write to the cloud service: everyone, or only requests with a verified ID token, each
// write then made for that account (writer.h: the owner rules).
// Any thread; the verifier is borrowed and must outlive this object.
#include "base/result.h"
#include "server/auth/identity.h"
#include "server/cloud/writer.h"
#include "server/http_types.h"

namespace server::cloud {

enum class CloudWrites { open, signedIn };

class WriteAccess {
public:
    // verifier is required for CloudWrites::signedIn.
    WriteAccess(CloudWrites writes, const server::TokenVerifier* verifier) : writes_(writes), verifier_(verifier) {}

    // Who the request writes for when it may write (Writer::anyone() with open writes); otherwise
    // the error tells why, for unauthorized().
    base::Result<Writer> check(const server::Request& request) const;

private:
    CloudWrites writes_;
    const server::TokenVerifier* verifier_;
};

// The 401 answer to a write that check() refused.
server::Response unauthorized(const base::Error& why);

}  // namespace server::cloud
