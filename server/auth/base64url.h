#pragma once
// The server's name for the shared base64url helpers (net/base64url.h).
#include "net/base64url.h"

namespace server::auth {

using net::base64UrlDecode;
using net::base64UrlEncode;

}  // namespace server::auth
