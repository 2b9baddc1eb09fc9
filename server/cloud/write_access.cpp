/*
 * Lets writes through unchecked in open mode, where the verifier may be null, and otherwise turns
 * the verifier's error into a 401 with a Bearer challenge.
 */
#include "server/cloud/write_access.h"

#include "server/cloud/cloud_errors.h"

namespace server::cloud {

base::Result<void> WriteAccess::check(const server::Request& request) const {
    if (writes_ == CloudWrites::open) return {};
    auto who = verifier_->verify(request);
    if (!who) return who.error();
    return {};
}

server::Response unauthorized(const base::Error& why) {
    server::Response r = errorResponse(401, why.message.empty() ? "sign-in required" : why.message);
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
}

}  // namespace server::cloud
