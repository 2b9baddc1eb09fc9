#include "server/cloud/cloud_errors.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

namespace server::cloud {

server::Response errorResponse(int status, const std::string& message) {
    const nlohmann::ordered_json body = {{"error", {{"code", status}, {"message", message}}}};
    return server::Response::json(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

server::Handler guarded(server::Handler handler) {
    return [handler = std::move(handler)](const server::Request& request) -> server::Response {
        try {
            return handler(request);
        } catch (const std::exception&) {
            return errorResponse(500, "internal error");
        } catch (...) {
            return errorResponse(500, "internal error");
        }
    };
}

}  // namespace server::cloud
