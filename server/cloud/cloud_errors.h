#pragma once
// The JSON error replies of the cloud endpoints, {"error":{"code":N,"message":"..."}}, and the
// guard that turns an unexpected exception inside a handler into a 500. Any thread.
#include <string>

#include "server/http_types.h"
#include "server/router.h"

namespace server::cloud {

server::Response errorResponse(int status, const std::string& message);
// Wraps handler so that nothing it throws (allocation failure, a library error) leaves it.
server::Handler guarded(server::Handler handler);

}  // namespace server::cloud
