#pragma once
// Who sent a request, as proven by a verified ID token.
#include <string>

#include "server/http_types.h"

namespace server {

struct Identity {
    std::string email;
    std::string name;
};

struct AuthResult {
    bool ok = false;
    Identity identity;
    std::string reason;  // one line, for the 401 body; never holds the token
};

// Verifies the "Authorization: Bearer" ID token of a request. Thread-safe.
class TokenVerifier {
public:
    virtual ~TokenVerifier() = default;
    virtual AuthResult verify(const Request& request) const = 0;
};

}  // namespace server
