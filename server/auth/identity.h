#pragma once
// Who sent a request, as proven by a verified ID token.
#include <string>

#include "base/result.h"
#include "server/http_types.h"

namespace server {

struct Identity {
    std::string email;
    std::string name;
};

// Verifies the "Authorization: Bearer" ID token of a request: who sent it, or why that is not
// proven (one line, for the 401 body; it never holds the token). Thread-safe.
class TokenVerifier {
public:
    virtual ~TokenVerifier() = default;
    virtual base::Result<Identity> verify(const Request& request) const = 0;
};

}  // namespace server
