#include "server/cloud/write_access.h"

#include "server/cloud/cloud_errors.h"

namespace server::cloud {

base::Result<Writer> WriteAccess::check(const server::Request& request) const {
    if (writes_ == CloudWrites::open) return Writer::anyone();
    auto who = verifier_->verify(request);
    if (!who) return who.error();
    // The owner rules key on the e-mail, without regard to ASCII case as the games' owners are.
    if (who->email.empty()) return base::Error{"ID token holds no e-mail"};
    std::string key = who->email;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return Writer::account(std::move(key));
}

server::Response unauthorized(const base::Error& why) {
    server::Response r = errorResponse(401, why.message.empty() ? "sign-in required" : why.message);
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
}

}  // namespace server::cloud
