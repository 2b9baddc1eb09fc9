#pragma once
// The few cryptographic primitives the sign-in needs, behind our own names (OpenSSL inside):
// digests for PKCE and key ids, and unpredictable bytes for states, nonces, verifiers and codes.
// Pure functions; any thread.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace net {

// The 32-byte SHA-256 digest of bytes.
std::string sha256(std::string_view bytes);
// count bytes from the operating system's cryptographic generator; fails only when it cannot
// deliver ("no secure random bytes").
base::Result<std::string> secureRandomBytes(std::size_t count);
// count secure random bytes as base64url text (no padding): for OAuth states, nonces and PKCE
// verifiers (32 bytes give 43 characters).
base::Result<std::string> secureRandomToken(std::size_t count = 32);
// The PKCE S256 challenge of a verifier: base64url(SHA-256(verifier)).
std::string pkceChallenge(std::string_view verifier);

}  // namespace net
