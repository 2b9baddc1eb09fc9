/*
 * Builds the error replies of the cloud handlers: whatever a handler passes in, a status, a
 * base::Error or an exception, ends in the first errorResponse, so the body shape and the retry
 * handling stay the same.
 */
#include "server/cloud/cloud_errors.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "server/unavailable.h"

namespace server::cloud {

server::Response errorResponse(int status, const std::string& message) {
    const nlohmann::ordered_json body = {{"error", {{"code", status}, {"message", message}}}};
    // Bytes in the message that are not valid UTF-8 are replaced; a strict dump would throw on
    // them.
    return server::withRetryAfter(
        server::Response::json(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

server::Response errorResponse(const base::Error& refused) {
    return errorResponse(static_cast<int>(refused.code), refused.message);
}

server::Response storageFailure(const base::Error& error) {
    return errorResponse(server::storageFailureStatus(error.code), error.message);
}

server::Handler guarded(server::Handler handler) {
    return [handler = std::move(handler)](const server::Request& request) -> server::Response {
        try {
            return handler(request);
        } catch (const std::exception&) {
            // The client gets a fixed text; what was thrown is not passed on.
            return errorResponse(500, "internal error");
        } catch (...) {
            return errorResponse(500, "internal error");
        }
    };
}

}  // namespace server::cloud
