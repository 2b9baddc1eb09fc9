#include "server/cloud/write_access.h"

#include <nlohmann/json.hpp>

namespace server::cloud {

std::optional<server::Response> WriteAccess::refuse(const server::Request& request) const {
    if (!signedInOnly_) return std::nullopt;
    const server::AuthResult auth = verifier_->verify(request);
    if (auth.ok) return std::nullopt;
    nlohmann::json body = {{"error", {{"code", 401}, {"message", auth.reason.empty() ? "sign-in required" : auth.reason}}}};
    server::Response r =
        server::Response::json(401, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
}

}  // namespace server::cloud
