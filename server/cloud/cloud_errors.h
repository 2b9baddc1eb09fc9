#pragma once
// The JSON error replies of the cloud endpoints, {"error":{"code":N,"message":"..."}}, and the
// guard that turns an unexpected exception inside a handler into a 500. Any thread.
#include <string>

#include "base/result.h"
#include "server/http_types.h"
#include "server/router.h"

namespace server::cloud {

server::Response errorResponse(int status, const std::string& message);
// The reply to a refused request whose error carries the status as its code.
server::Response errorResponse(const base::Error& refused);
// The reply to a storage failure: 507 when the bound on stored bytes refused it, 503 with
// Retry-After while a store cannot be reached, else 500.
server::Response storageFailure(const base::Error& error);
// Wraps handler so that nothing it throws (allocation failure, a library error) leaves it.
server::Handler guarded(server::Handler handler);

}  // namespace server::cloud
